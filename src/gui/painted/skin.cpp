/*
 * Keeps one fixed base colour per skin role and derives each colour the interface uses by shifting
 * it in HSV space. Painting code asks skin_color for single colours, while skin_style_sheet fills
 * a Qt style sheet's @ placeholders with the same shifted colours. apply_skin installs the Fusion
 * style, a CJK font where one is installed, a 9-point size and that sheet on the application.
 */
#include "gui/painted/skin.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QStyleFactory>
#include <algorithm>

namespace kestrova::ui {

QColor shift_hsv(const QColor& color, const HsvShift& shift) {
  QColor hsv = color.toHsv();
  int h = hsv.hsvHue();
  int s = hsv.hsvSaturation();
  int v = hsv.value();
  // Achromatic colours report hue -1 and keep it; other hues wrap into 0 to 359, so 350 + 30 gives
  // 20 and 10 - 30 gives 340.
  if (h >= 0) h = ((h + shift.hue) % 360 + 360) % 360;
  // Shifts are percentages of the 0 to 255 range, truncated toward zero: +10 adds 25 and -10
  // subtracts 25, and the result is clamped.
  s = std::clamp(s + shift.saturation * 255 / 100, 0, 255);
  v = std::clamp(v + shift.brightness * 255 / 100, 0, 255);
  // Alpha is carried over unchanged from the input colour.
  return QColor::fromHsv(h, s, v, color.alpha()).toRgb();
}

namespace {

QColor base_color(SkinColor role) {
  switch (role) {
    case SkinColor::Window:
      return QColor(0xF2, 0xEC, 0xE6);
    case SkinColor::Panel:
      return QColor(0xFA, 0xF6, 0xF2);
    case SkinColor::Accent:
      return QColor(0xC8, 0x74, 0x2A);
    case SkinColor::AccentDark:
      return QColor(0x8C, 0x4A, 0x12);
    case SkinColor::AccentLight:
      return QColor(0xF0, 0xD2, 0xB4);
    case SkinColor::Text:
      return QColor(0x20, 0x20, 0x20);
    case SkinColor::Border:
      return QColor(0xB8, 0xA4, 0x94);
    case SkinColor::Selection:
      return QColor(0xE0, 0x96, 0x50);
    case SkinColor::Log:
      return QColor(0xFF, 0xFF, 0xFF);
  }
  // Reached only for a value outside the listed roles.
  return Qt::gray;
}

}  // namespace

QColor skin_color(SkinColor role, const HsvShift& shift) { return shift_hsv(base_color(role), shift); }

QString skin_style_sheet(const HsvShift& shift) {
  auto c = [&](SkinColor role) { return skin_color(role, shift).name(); };
  auto lighter = [&](SkinColor role, int f) { return skin_color(role, shift).lighter(f).name(); };
  QString sheet = QStringLiteral(R"(
QMainWindow, QDialog { background: @window; }
QWidget { color: @text; }
QStatusBar { background: @window; border-top: 1px solid @border; }
QGroupBox { border: 1px solid @border; border-radius: 4px; margin-top: 10px; padding-top: 6px;
            background: @panel; }
QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0 4px; color: @accentdark; }
QPushButton { border: 1px solid @accentdark; border-radius: 3px; padding: 3px 10px; min-height: 18px;
              background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 @btntop, stop:1 @accentlight); }
QPushButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 @panel, stop:1 @btnhover); }
QPushButton:pressed { background: @accentlight; }
QPushButton:disabled { color: #8a8a8a; border-color: #b0b0b0; background: #e4e4e4; }
QLineEdit, QComboBox, QPlainTextEdit, QTextBrowser, QTableView {
  border: 1px solid @border; border-radius: 2px; background: @log; selection-background-color: @selection; }
QLineEdit:disabled, QTableView:disabled { background: #eeeeee; color: #808080; }
QTableView { gridline-color: #e2e2e2; alternate-background-color: @panel; }
QHeaderView::section { background: @accentlight; border: 0; border-right: 1px solid @border;
                       border-bottom: 1px solid @border; padding: 2px 4px; }
QTabWidget::pane { border: 1px solid @border; background: @panel; }
QTabBar::tab { background: @window; border: 1px solid @border; border-bottom: 0; padding: 3px 12px;
               border-top-left-radius: 3px; border-top-right-radius: 3px; }
QTabBar::tab:selected { background: @panel; color: @accentdark; }
QProgressBar { border: 1px solid @border; border-radius: 3px; background: @log; text-align: center; }
QProgressBar::chunk { background: @accent; }
QToolTip { background: @panel; color: @text; border: 1px solid @border; }
)");
  // @accentdark and @accentlight must be replaced before @accent, which is a prefix of both and
  // would otherwise leave a colour name followed by dark or light.
  sheet.replace("@window", c(SkinColor::Window))
      .replace("@panel", c(SkinColor::Panel))
      .replace("@accentdark", c(SkinColor::AccentDark))
      .replace("@accentlight", c(SkinColor::AccentLight))
      .replace("@accent", c(SkinColor::Accent))
      .replace("@text", c(SkinColor::Text))
      .replace("@border", c(SkinColor::Border))
      .replace("@selection", c(SkinColor::Selection))
      .replace("@log", c(SkinColor::Log))
      .replace("@btntop", lighter(SkinColor::Panel, 102))
      .replace("@btnhover", lighter(SkinColor::AccentLight, 108));
  return sheet;
}

void apply_skin(QApplication& app, const HsvShift& shift) {
  // If the Fusion style cannot be created, the current style stays.
  if (QStyle* fusion = QStyleFactory::create("Fusion")) app.setStyle(fusion);
  QFont font = app.font();
  const QStringList families = QFontDatabase::families();
  // The first of these families found installed wins; with none, the application's own family
  // stays.
  for (const char* name : {"Noto Sans CJK SC", "WenQuanYi Micro Hei", "Droid Sans Fallback"}) {
    if (families.contains(QString::fromUtf8(name))) {
      font.setFamilies({QString::fromUtf8(name)});
      break;
    }
  }
  font.setPointSize(9);
  app.setFont(font);
  app.setStyleSheet(skin_style_sheet(shift));
}

}  // namespace kestrova::ui
