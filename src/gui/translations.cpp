#include "gui/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace kestrova::gui {

QTranslator* install_chinese_translations(QCoreApplication& app) {
  // The window is Chinese whatever the desktop's language, so the catalogue is chosen, not looked up.
  const QLocale chinese(QLocale::Chinese, QLocale::China);
  // Dates and sizes in Qt's dialogs follow the language of their texts.
  QLocale::setDefault(chinese);
  auto* translator = new QTranslator(&app);
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (!translator->load(chinese, "qt", "_", folder)) {
    delete translator;
    return nullptr;
  }
  QCoreApplication::installTranslator(translator);
  return translator;
}

}  // namespace kestrova::gui
