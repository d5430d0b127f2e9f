#pragma once
// The skin: one style sheet of our own for every window, its colours shifted in hue, saturation
// and brightness the way the old skin toolkit's adjustment did.
#include <QColor>
#include <QString>

class QApplication;

namespace kestrova::ui {

// The adjustment the program applies (hue in degrees, saturation and brightness in percent).
struct HsvShift {
  int hue = 180;
  int saturation = -14;
  int brightness = 10;
};

// Hue turns round the colour circle (grey stays grey); saturation and brightness move by the
// given percent of their full range and stop at its ends.
QColor shift_hsv(const QColor& color, const HsvShift& shift);

// Colours of the skin before the shift; the shift turns the warm base into the program's blue.
enum class SkinColor { Window, Panel, Accent, AccentDark, AccentLight, Text, Border, Selection, Log };

QColor skin_color(SkinColor role, const HsvShift& shift = {});

QString skin_style_sheet(const HsvShift& shift = {});

// The program's font (a CJK face when one is installed), the Fusion style and the style sheet.
void apply_skin(QApplication& app, const HsvShift& shift = {});

}  // namespace kestrova::ui
