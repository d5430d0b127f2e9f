/*
 * Installs Qt's own Chinese catalogue on the test application. It then checks that the standard
 * dialog buttons and a line edit's context menu come out in Chinese, and that the default locale
 * became Chinese. Afterwards it undoes both, so later tests see untranslated Qt texts.
 */
#include "gui/translations.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QTranslator>
#include <memory>

#include "gui/qt_text.h"
#include "gui_test_support.h"

namespace kestrova::gui {
namespace {

TEST(Translations, QtsOwnButtonsAndEditMenuReadInChinese) {
  QApplication& app = test::app();
  const QLocale before;
  QTranslator* chinese = install_chinese_translations(app);
  // A null translator means the catalogue could not be loaded.
  ASSERT_NE(chinese, nullptr) << "Qt's Chinese catalogue is missing (Debian qt6-translations-l10n)";

  QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Save);
  EXPECT_EQ(buttons.button(QDialogButtonBox::Ok)->text(), u("确定"));
  EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), u("取消"));
  EXPECT_EQ(buttons.button(QDialogButtonBox::Save)->text(), u("保存"));

  QLineEdit box;
  box.setText("x");
  // createStandardContextMenu returns a menu that the caller owns, so unique_ptr deletes it.
  std::unique_ptr<QMenu> menu(box.createStandardContextMenu());
  QStringList texts;
  for (QAction* a : menu->actions()) {
    if (!a->isSeparator()) texts << a->text();
  }
  for (const QString& text : texts) {
    EXPECT_FALSE(text.contains("Paste") || text.contains("Copy") || text.contains("Select All"))
        << text.toStdString();
  }
  EXPECT_TRUE(texts.join('|').contains(u("粘贴"))) << texts.join('|').toStdString();

  EXPECT_EQ(QLocale().language(), QLocale::Chinese);

  // Other tests read Qt's texts untranslated.
  QCoreApplication::removeTranslator(chinese);
  // The translator is removed before it is deleted, so the application holds no dangling pointer.
  delete chinese;
  QLocale::setDefault(before);
}

}  // namespace
}  // namespace kestrova::gui
