#pragma once
// Qt's own texts (dialog buttons, file dialogs, the edit menu of text boxes) in Chinese, like the
// rest of the window.
class QCoreApplication;
class QTranslator;

namespace kestrova::gui {

// Makes Chinese (China) the default locale and installs Qt's Chinese catalogue from Qt's translations folder
// and returns it (owned by `app`); nullptr when it is not there, and the texts stay English.
QTranslator* install_chinese_translations(QCoreApplication& app);

}  // namespace kestrova::gui
