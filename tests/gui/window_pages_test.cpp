// The main window's pages, windows and commands past the first collect: completion windows, the
// 规则 and 配置 pages, list files and the list menu.
#include "window_test_fixture.h"

namespace kestrova::gui {
namespace {

using namespace window_test;

TEST_F(WindowTest, StopAndPauseCaptions) {
  import_items(6);
  // The list fills asynchronously, so the test waits for all six rows.
  ASSERT_TRUE(test::wait_until([&] { return rows() == 6; }));
  sim::Faults slow;
  // The 400 ms of latency keeps the run going long enough for the pause and stop clicks to land
  // mid-run.
  slow.latency_ms = 400;
  sim_->set_faults(slow);
  click(page().start_button);
  // In order: generate off, with pause and stop on. All six list controls are off, and export is
  // on.
  EXPECT_EQ(states(), "011 000000 1");
  click(page().pause_button);
  EXPECT_EQ(page().pause_button->text(), u("继续"));
  click(page().stop_button);
  // Stopped: only "生成数据包" comes back; the caption stays "继续".
  EXPECT_EQ(states(), "100 000000 1");
  EXPECT_EQ(page().pause_button->text(), u("继续"));
  ctl().driver().wait_for_run_end();
  // The condition never holds, so this only gives queued events about 100 ms to arrive after the
  // run ends.
  test::wait_until([] { return false; }, 100);
  EXPECT_EQ(rows(), 6);
  // A stopped run opens no completion window and writes no package at the save path.
  EXPECT_EQ(last_completion(), nullptr);
  EXPECT_FALSE(std::filesystem::exists(page().save_path_box->text().toStdString()));

  // Clearing the faults lets the second run finish at full speed.
  sim_->set_faults({});
  click(page().start_button);
  EXPECT_EQ(states(), "011 000000 1");
  click(page().pause_button);  // "继续": the run goes on, the caption is "暂停" again
  EXPECT_EQ(page().pause_button->text(), u("暂停"));
  ASSERT_TRUE(test::wait_until([&] { return last_completion() != nullptr; }, 60000));
  // After a completed run, generate and the list controls come back while pause and stop go off.
  ASSERT_TRUE(test::wait_until([&] { return states() == "100 111111 1"; }));
  // A finished run leaves the list empty.
  EXPECT_EQ(rows(), 0);
}

TEST_F(WindowTest, CloseHidesWithATrayAndAsksToExitWithoutOne) {
  // No notification area (offscreen): hiding would strand the window, so exiting is offered.
  window_->close();
  // Without a tray the window stays up. The user is asked once, and since no exit code is
  // recorded, the program kept running.
  EXPECT_TRUE(window_->isVisible());
  EXPECT_EQ(dialogs_.exit_confirmations, 1);
  EXPECT_TRUE(dialogs_.exit_codes.empty());

  // A notification area: close hides, a run's log lines keep arriving, double click restores.
  dialogs_.tray_available = true;
  tray()->show();
  window_->close();
  EXPECT_FALSE(window_->isVisible());
  EXPECT_EQ(dialogs_.exit_confirmations, 1);
  // The line is appended from another thread and reaches the log asynchronously, hence the wait.
  std::thread([this] { shell_.append_log("后台日志\r\n"); }).join();
  ASSERT_TRUE(test::wait_until([&] { return log().contains(u("后台日志")); }));
  emit tray()->activated(QSystemTrayIcon::Trigger);
  // A single click on the tray icon does not bring the window back; only a double click does.
  EXPECT_FALSE(window_->isVisible());
  emit tray()->activated(QSystemTrayIcon::DoubleClick);
  EXPECT_TRUE(window_->isVisible());
  EXPECT_FALSE(window_->isMinimized());

  // The tray menu's "退出程序" goes through the Exit confirmation window.
  dialogs_.next_exit_answers = {true};
  // The first tray menu action is the exit entry.
  tray()->contextMenu()->actions()[0]->trigger();
  EXPECT_EQ(dialogs_.exit_confirmations, 2);
  EXPECT_EQ(dialogs_.exit_codes, std::vector<int>{0});
}

TEST_F(WindowTest, ASecondCompletionWindowSitsAboveTheFirstUntilItIsClosed) {
  CompletionReport report;
  report.total = 1;
  report.written = 1;
  ctl().show_completion(report);
  CompletionWindow* first = last_completion();
  ctl().show_completion(report);
  CompletionWindow* second = last_completion();
  ASSERT_NE(first, second);
  ASSERT_TRUE(test::wait_until([&] { return first->isVisible() && second->isVisible(); }));
  EXPECT_FALSE(first->frameGeometry().intersects(second->frameGeometry()));
  // Y grows downward, so the second window's bottom lies above the first one's top.
  EXPECT_LT(second->frameGeometry().bottom(), first->frameGeometry().top());
  // Once the lower one is closed, the next takes its place.
  first->close();
  // Waits until the closed window has left the main window's children.
  ASSERT_TRUE(test::wait_until([&] { return window_->findChildren<CompletionWindow*>().size() == 1; }));
  ctl().show_completion(report);
  // The new window takes slot 0, the lowest place, freed by the closed one.
  EXPECT_EQ(last_completion()->slot(), 0);
}

TEST_F(WindowTest, RulesPageFromTheSettingsPageSavesOrNamesTheWrongField) {
  // Navigation entry 5 shows the page holding the rules button.
  click_entry(5);
  click(config().rules_button);
  RulesPage* rules = window_->findChild<RulesPage*>();
  ASSERT_NE(rules, nullptr);
  EXPECT_EQ(pages()->currentWidget(), rules);
  auto* multiply = qobject_cast<QLineEdit*>(rules->editor("price_multiply"));
  auto* ending = qobject_cast<QComboBox*>(rules->editor("price_ending"));
  ASSERT_TRUE(multiply && ending);
  EXPECT_EQ(multiply->text(), "1");
  // A decimal comma is refused. The message names the field's key, and rules.ini is not created.
  multiply->setText("2,5");
  click(rules->save_button);
  ASSERT_FALSE(dialogs_.messages.empty());
  EXPECT_TRUE(dialogs_.messages.back().text.contains("price_multiply"));
  const std::filesystem::path file = home_.path() / "options" / "rules.ini";
  EXPECT_FALSE(std::filesystem::exists(file));
  multiply->setText("2.5");
  ending->setCurrentIndex(ending->findText(".99"));
  click(rules->save_button);
  EXPECT_TRUE(dialogs_.messages.back().text.startsWith(u("规则已保存")));
  const RulesLoad load = load_export_rules(file);
  // The multiplier is kept in ten-thousandths: 2.5 is stored as 25000.
  EXPECT_EQ(load.rules.price_multiply_e4, 25000);
  EXPECT_EQ(load.rules.price_ending, PriceEnding::NinetyNine);
  click(rules->back_button);
  // The back button returns to the settings page.
  EXPECT_EQ(pages()->currentWidget(), &config());
}

TEST_F(WindowTest, CompletionWindowKeepsItsPlaceWhenItGrows) {
  CompletionReport report;
  report.total = 2;
  report.file_written = false;
  // Three 40-character words separated by spaces, so the error text must wrap.
  report.error = std::string(40, 'x') + " " + std::string(40, 'y') + " " + std::string(40, 'z');
  CompletionWindow done(window_logic::completion_text(report));
  done.show();
  done.place_bottom_right();
  ASSERT_TRUE(test::wait_until([&] { return done.isVisible(); }));
  const QRect screen = done.screen()->geometry();
  auto check = [&] {
    // QRect's right() and bottom() are one less than the edge, hence the +1. The window sits 10 px
    // from the screen's right edge and 30 px from its bottom.
    EXPECT_EQ(done.frameGeometry().right() + 1, screen.right() + 1 - 10);
    EXPECT_EQ(done.frameGeometry().bottom() + 1, screen.bottom() + 1 - 30);
  };
  check();
  // Taller after it was placed (a line wrapped later): the bottom edge stays where it was.
  done.resize(done.width(), done.height() + 37);
  // Lets the resize be handled before the position is checked again.
  QCoreApplication::processEvents();
  check();
}

TEST_F(WindowTest, CompletionFromAWorkerAndLogAppendsLandWhole) {
  std::vector<std::thread> workers;
  // Four threads each append 100 lines, 400 in all, while a fifth thread triggers the completion
  // window.
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([this, t] {
      for (int i = 0; i < 100; ++i) {
        shell_.append_log("线程：" + std::to_string(t) + " 行 " + std::to_string(i) + " 完整的一行\r\n");
      }
    });
  }
  CompletionReport report;
  report.total = 3;
  report.written = 0;
  report.failures = 3;
  report.file_written = false;
  report.error = "磁盘已满";
  workers.emplace_back([this, report] { shell_.trigger_completion(report); });
  for (auto& t : workers) t.join();
  ASSERT_TRUE(test::wait_until([&] { return last_completion() != nullptr; }));
  const QStringList want = {u("下载总数： 3"), u("成功下载： 0"), u("下载失败： 3"),
                            u("数据文件写入失败：磁盘已满")};
  // The report gives four lines: total, written, failures and the data file error.
  EXPECT_EQ(last_completion()->lines(), want);

  // Each appended line ends in "\r\n", so the log holds 400 newlines once every append has
  // arrived.
  ASSERT_TRUE(test::wait_until([&] { return log().count('\n') == 400; }));
  const QStringList lines = log().split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 400);
  for (const QString& line : lines) {
    // Every line must be whole, with no text from another thread spliced into it.
    EXPECT_TRUE(line.startsWith(u("线程：")) && line.endsWith(u(" 完整的一行"))) << line.toStdString();
  }
  // characterCount includes the final paragraph separator, so count - 1 is the end. The log's
  // cursor stays at its last character.
  EXPECT_EQ(page().log->textCursor().position(), page().log->document()->characterCount() - 1);
}

TEST_F(WindowTest, SettingsLoadLiveControlsAndSave) {
  const auto ini = options_file_path(home_.path());
  ini_write(ini, "DL_PIC", "download", "真");
  ini_write(ini, "DL_PIC", "taobao_only", "真");
  ini_write(ini, "DL_PIC", "fall", "1");
  ini_write(ini, "DL_PIC", "qcl", "3");
  ini_write(ini, "DL_PIC", "qcllr", "http://my.shop/");
  ini_write(ini, "SAVE", "type", "4");
  ini_write(ini, "DL_PIC", "parallel", "2");
  // The values written above are read back into the settings page and the live settings.
  ctl().load_settings();
  EXPECT_EQ(config().image_parallel->value(), 2);
  EXPECT_TRUE(config().download_images->isChecked());
  EXPECT_TRUE(config().taobao_only->isChecked());
  EXPECT_TRUE(config().taobao_only->isEnabled());
  // The stored value fall = 1 shows as this entry and maps to Keep.
  EXPECT_EQ(config().failure_handling->currentText(), u("保持不变"));
  EXPECT_TRUE(config().link_replace->isChecked());
  EXPECT_EQ(config().replacement_link->text(), "http://my.shop/");
  // The stored value type = 4 selects the business assistant.
  EXPECT_TRUE(config().kind_business->isChecked());
  LiveSettings live = shell_.live_settings();
  EXPECT_EQ(live.output_kind, OutputKind::BusinessAssistant);
  EXPECT_EQ(live.failed_image_handling, FailedImageHandling::Keep);
  EXPECT_EQ(live.hyperlink_handling, HyperlinkHandling::Replace);
  EXPECT_EQ(live.image_parallel, 2);

  // The check boxes, radio buttons and link act at once; kind and failure handling wait for a save.
  config().image_parallel->setValue(6);
  // The spin box takes effect at once, without a save.
  EXPECT_EQ(shell_.live_settings().image_parallel, 6);
  config().download_images->click();
  config().link_keep->click();
  config().kind_taobao->click();
  // The failure-handling combo box waits for a save, so the live value below is still Keep.
  config().failure_handling->setCurrentIndex(1);
  live = shell_.live_settings();
  EXPECT_FALSE(live.download_description_images);
  EXPECT_EQ(live.hyperlink_handling, HyperlinkHandling::Leave);
  EXPECT_EQ(live.output_kind, OutputKind::BusinessAssistant);
  EXPECT_EQ(live.failed_image_handling, FailedImageHandling::Keep);
  // Unchecking the first box does not disable the second one later on.
  EXPECT_TRUE(config().taobao_only->isEnabled());

  // Replace with an empty link: the message stops the save after qcl; type keeps its old value.
  config().link_replace->click();
  config().replacement_link->clear();
  click(config().save_button);
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].text, u("请填写待替换链接！"));
  // The save writes download and fall, keeps qcl and qcllr at their old values, and stops at the
  // empty link before type is written.
  EXPECT_EQ(ini_read(ini, "DL_PIC", "download"), "假");
  EXPECT_EQ(ini_read(ini, "DL_PIC", "fall"), "2");
  EXPECT_EQ(ini_read(ini, "DL_PIC", "qcl"), "3");
  EXPECT_EQ(ini_read(ini, "DL_PIC", "qcllr"), "http://my.shop/");
  EXPECT_EQ(ini_read(ini, "SAVE", "type"), "4");
  EXPECT_EQ(shell_.live_settings().output_kind, OutputKind::BusinessAssistant);
  // The fall value that was saved already applies, so failure handling is now Delete, while the
  // output kind is unchanged.
  EXPECT_EQ(shell_.live_settings().failed_image_handling, FailedImageHandling::Delete);

  config().link_remove->click();
  click(config().save_button);
  ASSERT_EQ(dialogs_.messages.size(), 2u);
  EXPECT_EQ(dialogs_.messages[1].title, u("提示"));
  EXPECT_EQ(dialogs_.messages[1].text, u("已经保存！"));
  // With no link needed, the whole save goes through and type 5 selects the Taobao assistant.
  EXPECT_EQ(ini_read(ini, "SAVE", "type"), "5");
  EXPECT_EQ(shell_.live_settings().output_kind, OutputKind::TaobaoAssistant);
}

TEST_F(WindowTest, ImportExportClearAndSavePath) {
  // Nothing to export: no dialog at all.
  click(page().export_button);
  // An empty list opens no file dialog.
  EXPECT_TRUE(dialogs_.file_filters.isEmpty());

  context_.items.append({"连衣裙", "12.00", "http://a/1", "1"});
  // An item with an empty price, which the import must keep.
  context_.items.append({"单品", "", "http://a/2", "2"});
  context_.items.append({"衬衫", "3.5", "http://a/3", "3"});
  ASSERT_TRUE(test::wait_until([&] { return rows() == 3; }));
  const auto file = home_.path() / "list.txt";
  dialogs_.next_file_names = {QString::fromStdString(file.string())};
  click(page().export_button);
  EXPECT_EQ(dialogs_.file_filters.last(), u("宝贝列表文件(*.txt)"));
  EXPECT_EQ(dialogs_.default_suffixes.last(), "txt");
  // The file dialogs open in the Save path's folder.
  page().save_path_box->setText(QString::fromStdString((home_.path() / "packages" / "a.csv").string()));
  dialogs_.next_file_names = {QString::fromStdString(file.string())};
  click(page().export_button);
  // The file dialog opens in the save path's folder, with a trailing slash.
  EXPECT_EQ(dialogs_.folders.last().toStdString(), (home_.path() / "packages").string() + "/");
  ASSERT_FALSE(dialogs_.messages.empty());
  EXPECT_EQ(dialogs_.messages.back().text, u("宝贝列表已经成功导出！"));

  click(page().clear_button);
  EXPECT_EQ(rows(), 0);
  // The count label follows the row count.
  EXPECT_EQ(page().count_label->text(), "0");

  const size_t exported = dialogs_.messages.size();
  // With no file name queued, the scripted dialog answers as if cancelled.
  click(page().import_button);  // cancelled: nothing happens
  EXPECT_EQ(dialogs_.messages.size(), exported);
  dialogs_.next_file_names = {QString::fromStdString(file.string())};
  click(page().import_button);
  EXPECT_EQ(dialogs_.file_filters.last(), u("宝贝列表文件(*.txt)"));
  EXPECT_EQ(dialogs_.messages.back().title, u("温馨提示："));
  EXPECT_EQ(dialogs_.messages.back().text, u("已经成功导入宝贝列表！"));
  ASSERT_EQ(rows(), 3);
  EXPECT_EQ(page().count_label->text(), "3");
  // The empty price survives the export and import round trip.
  EXPECT_EQ(context_.items.row(1), (ItemRow{"单品", "", "http://a/2", "2"}));

  // "删除" removes the selected rows.
  page().list_view->selectRow(1);
  // Deleting row 1 removes the item with the empty price, so the shirt moves up to row 1.
  click(page().delete_button);
  EXPECT_EQ(rows(), 2);
  EXPECT_EQ(page().count_label->text(), "2");
  EXPECT_EQ(context_.items.row(1).name, "衬衫");

  // "更改": ".csv" is added to a name without any dot; a dot only in a folder name is refused.
  const std::string folder = home_.path().string();
  dialogs_.next_file_names = {QString::fromStdString(folder + "/out")};
  click(page().change_button);
  EXPECT_EQ(dialogs_.file_filters.last(), u("逗号分隔符文件(*.csv)"));
  EXPECT_EQ(dialogs_.default_suffixes.last(), "csv");
  // The name "out" has no dot, so ".csv" is added. The package base name and the output folder,
  // with its trailing slash, are taken from the result.
  EXPECT_EQ(page().save_path_box->text().toStdString(), folder + "/out.csv");
  EXPECT_EQ(ctl().save_path().package_base_name, "out");
  EXPECT_EQ(ctl().save_path().output_folder, folder + "/");
  const size_t before = dialogs_.messages.size();
  // Here the only dot is in the folder name "a.b", which is refused, and the save path box is
  // emptied.
  dialogs_.next_file_names = {QString::fromStdString(folder + "/a.b/c")};
  click(page().change_button);
  ASSERT_EQ(dialogs_.messages.size(), before + 1);
  EXPECT_EQ(dialogs_.messages.back().text, u("请检查文件名是否正确！"));
  EXPECT_TRUE(page().save_path_box->text().isEmpty());

  // An empty Save path stops "生成数据包" with its message.
  click(page().start_button);
  EXPECT_EQ(dialogs_.messages.back().text, u("请检查保存的文件名是否正确！"));
  // The refused generate leaves the control states unchanged.
  EXPECT_EQ(states(), "100 111111 1");
}

TEST_F(WindowTest, ListMenuCommands) {
  QStringList texts;
  // Separators are recorded as "-".
  for (QAction* a : page().list_menu->actions()) texts << (a->isSeparator() ? "-" : a->text());
  const QStringList want = {u("导出宝贝列表"), u("用IE打开宝贝链接"), u("用EXCEL打开宝贝列表"), "-",
                            u("复制宝贝地址"), u("复制宝贝名称"),     u("删除选中宝贝")};
  EXPECT_EQ(texts, want);
  EXPECT_EQ(page().list_menu->title(), u("列表菜单"));

  // No current row: empty text and no browser.
  page().menu_entry(window_logic::Command::CopyName)->trigger();
  // With no current row, copying gives empty text and nothing is opened.
  EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
  page().menu_entry(window_logic::Command::OpenInBrowser)->trigger();
  EXPECT_TRUE(dialogs_.opened.empty());

  context_.items.append({"女装 连衣裙", "0012.50", "http://detail.example/offer/1.html", "1"});
  // A file address, used to show that only web addresses are opened.
  context_.items.append({"危险", "", "file:///etc/passwd", "2"});
  ASSERT_TRUE(test::wait_until([&] { return rows() == 2; }));
  page().list_view->selectRow(0);
  EXPECT_EQ(context_.items.current_row(), 0);
  page().menu_entry(window_logic::Command::CopyAddress)->trigger();
  // The copy commands act on the selected row 0.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "http://detail.example/offer/1.html");
  page().menu_entry(window_logic::Command::CopyName)->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), u("女装 连衣裙"));
  page().menu_entry(window_logic::Command::OpenInBrowser)->trigger();
  ASSERT_EQ(dialogs_.opened.size(), 1u);
  EXPECT_EQ(dialogs_.opened[0], QUrl("http://detail.example/offer/1.html"));
  page().list_view->selectRow(1);
  page()
      .menu_entry(window_logic::Command::OpenInBrowser)
      ->trigger();  // not a web address: never handed to the desktop
  // The file address is refused, so the count stays at 1.
  EXPECT_EQ(dialogs_.opened.size(), 1u);

  // The spreadsheet: temp.xls in the program folder, then opened.
  page().menu_entry(window_logic::Command::OpenInSpreadsheet)->trigger();
  const auto xls = home_.path() / "temp.xls";
  ASSERT_EQ(dialogs_.opened.size(), 2u);
  // The workbook is handed to the desktop as a local file URL.
  EXPECT_EQ(dialogs_.opened[1], QUrl::fromLocalFile(QString::fromStdString(xls.string())));
  // Uses xlrd to print each cell's value and its number format string, with cells joined by "|"
  // and rows by newlines.
  const std::string back = test::run_command(
      "/usr/bin/python3 -c \"import sys, xlrd; b = xlrd.open_workbook(sys.argv[1], formatting_info=True); "
      "s = b.sheet_by_index(0); "
      "sys.stdout.buffer.write(('\\n'.join('|'.join(str(s.cell_value(r, c)) + ':' + "
      "b.format_map[b.xf_list[s.cell_xf_index(r, c)].format_key].format_str for c in range(s.ncols)) "
      "for r in range(s.nrows))).encode('utf-8'))\" " +
      xls.string());
  // "@" is the text format, so every cell is stored as text and "0012.50" keeps its leading zeros.
  EXPECT_EQ(back,
            "宝贝名称:@|宝贝价格:@|宝贝地址:@\n"
            "女装 连衣裙:@|0012.50:@|http://detail.example/offer/1.html:@\n"
            "危险:@|:@|file:///etc/passwd:@");

  // "删除选中宝贝" acts like "删除".
  page().menu_entry(window_logic::Command::DeleteSelected)->trigger();
  // Row 1 was still selected, so one row is left.
  EXPECT_EQ(rows(), 1);
  EXPECT_EQ(page().count_label->text(), "1");
}

TEST_F(WindowTest, ServicePictureAndPageLinksOpenInTheBrowser) {
  QLabel* picture = start_page()->service_picture;
  ASSERT_FALSE(picture->pixmap().isNull());
  // Switches to the start page so the click reaches the picture.
  pages()->setCurrentIndex(0);
  QTest::mouseClick(picture, Qt::LeftButton);
  ASSERT_EQ(dialogs_.opened.size(), 1u);
  // The picture opens the service page from the server settings.
  EXPECT_EQ(dialogs_.opened[0].toString().toStdString(), context_.server.service_page);
  emit start_page()->news->link_activated(QUrl("https://example.com/a"));
  emit start_page()->news->link_activated(QUrl("javascript:alert(1)"));
  // Only the https link is opened; the javascript address is never handed to the desktop.
  ASSERT_EQ(dialogs_.opened.size(), 2u);
  EXPECT_EQ(dialogs_.opened[1], QUrl("https://example.com/a"));
}

}  // namespace
}  // namespace kestrova::gui
