#pragma once
// Qt strings from the program's UTF-8 texts.
#include <QString>
#include <string>

namespace kestrova::gui {

inline QString u(const char* s) { return QString::fromUtf8(s); }
inline QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace kestrova::gui
