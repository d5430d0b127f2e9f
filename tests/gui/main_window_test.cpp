/*
 * Drives the main window built by WindowTest through startup, navigation, keys, pasting, resizing,
 * collecting a shop and resuming an unfinished run. The tests assert on the window's widgets, on
 * the controller from ctl(), and on dialogs_, which records questions, exit codes and opened URLs
 * and answers from queued values. Crawls and runs against the simulator sim_ finish off the UI
 * thread, so each check after a click either reads state the click sets at once or polls with
 * test::wait_until. states() is compared as one string against the pattern seen at startup and
 * after a run.
 */
#include "window_test_fixture.h"

namespace kestrova::gui {
namespace {

using namespace window_test;

TEST_F(WindowTest, StartupLeavesAReadyWindow) {
  MainWindow& w = *window_;
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(w.windowTitle(), u("Kestrova V2.11"));
  // The exact sizes checked below, a height of 625 and a page area of 466, only hold when the
  // screen has room for the default size.
  ASSERT_EQ(w.screen()->availableGeometry().size(), QSize(1920, 1080));  // room for the default size
  EXPECT_EQ(w.height(), 625);
  EXPECT_EQ(pages()->height(), 466);
  EXPECT_FALSE(pages()->tabBar()->isVisible());
  EXPECT_EQ(pages()->currentIndex(), 0);
  // Navigation entries count from 1 and pages from 0, so entry 1 is lit while page 0 shows.
  EXPECT_EQ(nav()->current(), 1);  // the 开始 page shows, so its entry is lit
  EXPECT_EQ(context_.keys.size(), sim_->keys().size());

  // The default Save path and what is derived from it.
  const QString box = page().save_path_box->text();
  // The trailing slash makes box.mid(folder.size()) start exactly at the file name.
  const QString folder = QString::fromStdString(home_.path().string()) + "/";
  EXPECT_TRUE(box.startsWith(folder + "aliT")) << box.toStdString();
  EXPECT_TRUE(box.endsWith(".csv"));
  EXPECT_EQ(ctl().save_path().output_folder, folder.toStdString());
  // chopped(4) drops ".csv", so a box of folder + "x.csv" must give the base name "x".
  EXPECT_EQ(QString::fromStdString(ctl().save_path().package_base_name), box.mid(folder.size()).chopped(4));

  EXPECT_EQ(banner()->picture(), window_logic::Banner::Start);
  EXPECT_TRUE(banner()->text().isEmpty());
  ASSERT_EQ(nav()->entry_count(), 7);
  const char* entries[] = {"开始页面", "单个采集", "列表采集", "店铺采集",
                           "下载配置", "使用帮助", "退出系统"};
  // entry_text counts from 1, so entries[i] is compared with entry i + 1.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(nav()->entry_text(i + 1), u(entries[i]));
  EXPECT_EQ(states(), "100 111111 1");
  EXPECT_EQ(page().count_label->text(), "0");
  EXPECT_EQ(page().pause_button->text(), u("暂停"));

  // First start without DL_PIC/SAVE keys: the defaults.
  EXPECT_FALSE(config().download_images->isChecked());
  EXPECT_FALSE(config().taobao_only->isChecked());
  EXPECT_FALSE(config().taobao_only->isEnabled());
  EXPECT_EQ(config().failure_handling->currentText(), u("重新下载 仍失败删除"));
  EXPECT_TRUE(config().link_remove->isChecked());
  EXPECT_TRUE(config().replacement_link->text().isEmpty());
  EXPECT_TRUE(config().kind_taobao->isChecked());
  // The settings in effect are checked apart from the widgets, so what is shown and what is used
  // agree.
  const LiveSettings live = shell_.live_settings();
  EXPECT_EQ(live.failed_image_handling, FailedImageHandling::RetryThenDelete);
  EXPECT_EQ(live.output_kind, OutputKind::TaobaoAssistant);
  EXPECT_EQ(live.hyperlink_handling, HyperlinkHandling::Remove);

  // Tray icon and its menu.
  ASSERT_NE(tray(), nullptr);
  EXPECT_EQ(tray()->toolTip(), u("Kestrova V2.11"));
  EXPECT_EQ(tray()->contextMenu()->title(), u("系统菜单"));
  ASSERT_EQ(tray()->contextMenu()->actions().size(), 1);
  EXPECT_EQ(tray()->contextMenu()->actions()[0]->text(), u("退出程序"));

  // The news and help pages come from the configured addresses.
  EXPECT_TRUE(test::wait_until([&] {
    return start_page()->news->loaded_from_address() && window_->findChild<HelpPage*>() != nullptr;
  }));
}

TEST_F(WindowTest, NavigationEntriesSetBannerPageCaptionAndMode) {
  struct Case {
    int entry;
    window_logic::Banner picture;
    const char* banner;
    const char* caption;
    int page;
    AddressMode mode;
    const char* box;
  };
  // The cases run in order, each starting from the state the one before left. Entries 5 and 6 keep
  // the caption and mode they find: 5 follows 2 and shows 宝贝地址 in SingleItem mode, 6 follows 3 and
  // shows 列表地址 in ShopList mode.
  const Case cases[] = {
      {2, window_logic::Banner::Single,
       "【单个模式】 就是指定采集一个点宝贝 输入该宝贝地址即可进行采集 可以添加多个", "宝贝地址：", 1,
       AddressMode::SingleItem, "请输入宝贝地址"},
      {5, window_logic::Banner::Settings, "可以对采集的一些信息进行设置", "宝贝地址：", 2,
       AddressMode::SingleItem, "请输入宝贝地址"},
      {3, window_logic::Banner::List,
       "【列表模式】 就是仅仅采集某个店铺的一个分类 输入分类的网页地址即可进行采集", "列表地址：", 1,
       AddressMode::ShopList, "请输入列表地址"},
      {6, window_logic::Banner::Help, "", "列表地址：", 3, AddressMode::ShopList, "请输入列表地址"},
      {4, window_logic::Banner::Shop,
       "【店铺模式】 就是采集整个店铺的所有宝贝 只需输入店铺的首页地址即可进行采集", "店铺地址：", 1,
       AddressMode::WholeShop, "请输入店铺地址"},
      {1, window_logic::Banner::Start, "", "店铺地址：", 0, AddressMode::WholeShop, "请输入店铺地址"},
  };
  // Before any entry is clicked the caption is the generic one and no address mode is set.
  EXPECT_EQ(page().address_caption->text(), u("商品地址："));
  EXPECT_EQ(ctl().address_mode(), AddressMode::None);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    click_entry(c.entry);
    EXPECT_EQ(banner()->picture(), c.picture);
    EXPECT_EQ(banner()->text(), u(c.banner));
    EXPECT_EQ(page().address_caption->text(), u(c.caption));
    EXPECT_EQ(pages()->currentIndex(), c.page);
    EXPECT_EQ(ctl().address_mode(), c.mode);
    // The box holds no text; shown_text gives the prompt for the current mode.
    EXPECT_TRUE(page().address_box->text().isEmpty());
    EXPECT_EQ(page().address_box->shown_text(), u(c.box));
    EXPECT_EQ(nav()->current(), c.entry);
  }
  // Choosing the current mode again keeps what was typed; another mode replaces it.
  click_entry(2);
  page().address_box->setText("http://typed/");
  click_entry(2);
  EXPECT_EQ(page().address_box->text(), "http://typed/");
  click_entry(3);
  EXPECT_EQ(page().address_box->shown_text(), u("请输入列表地址"));
  EXPECT_TRUE(page().address_box->text().isEmpty());

  // "退出系统" asks first; only "确 定" ends the process, with code 0.
  click_entry(7);
  EXPECT_EQ(dialogs_.exit_confirmations, 1);
  EXPECT_TRUE(dialogs_.exit_codes.empty());
  // Page 1 is the one entry 3 showed; the refused exit leaves it.
  EXPECT_EQ(pages()->currentIndex(), 1);
  dialogs_.next_exit_answers = {true};
  click_entry(7);
  EXPECT_EQ(dialogs_.exit_codes, std::vector<int>{0});
}

TEST_F(WindowTest, PagesChangeOnlyThroughTheNavigationBarAndItsKeys) {
  window_->show();
  window_->activateWindow();
  // Key clicks go to the focused widget of the active window, so activation and focus are waited
  // for.
  ASSERT_TRUE(test::wait_until([&] { return window_->isActiveWindow(); }));
  click_entry(2);
  page().address_box->setFocus();
  ASSERT_TRUE(test::wait_until([&] { return page().address_box->hasFocus(); }));
  // The hidden tab bar's keys leave the page (and the lit entry) as they are, wherever the focus is.
  struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  } keys[] = {{Qt::Key_Tab, Qt::ControlModifier},
              {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier},
              {Qt::Key_PageDown, Qt::ControlModifier},
              {Qt::Key_PageUp, Qt::ControlModifier}};
  // The line edit and the table view both get the keys, since either may take keys for itself or
  // pass them on.
  for (QWidget* target : {(QWidget*)page().address_box, (QWidget*)page().list_view}) {
    for (const Key& k : keys) {
      SCOPED_TRACE(k.key);
      QTest::keyClick(target, k.key, k.modifiers);
      EXPECT_EQ(pages()->currentIndex(), 1);
      EXPECT_EQ(nav()->current(), 2);
    }
  }
  // Alt+1 to Alt+6 do what the entries do; the tool tips say so. Alt+7 asks before exiting.
  for (int entry : {5, 6, 3, 1, 4, 2}) {
    SCOPED_TRACE(entry);
    // The digit key codes are consecutive, so Key_0 + entry gives Key_1 to Key_6.
    QTest::keyClick(window_.get(), Qt::Key(Qt::Key_0 + entry), Qt::AltModifier);
    EXPECT_EQ(nav()->current(), entry);
    EXPECT_TRUE(nav()->entry_tip(entry).endsWith(QString("Alt+%1)").arg(entry)));
  }
  EXPECT_EQ(pages()->currentIndex(), 1);
  QTest::keyClick(window_.get(), Qt::Key_7, Qt::AltModifier);
  EXPECT_EQ(dialogs_.exit_confirmations, 1);
  EXPECT_TRUE(dialogs_.exit_codes.empty());
}

TEST_F(WindowTest, DeleteKeyRemovesTheSelectedRows) {
  window_->show();
  window_->activateWindow();
  ASSERT_TRUE(test::wait_until([&] { return window_->isActiveWindow(); }));
  click_entry(2);
  import_items(4);
  ASSERT_TRUE(test::wait_until([&] { return rows() == 4; }));
  QTableView* view = page().list_view;
  view->setFocus();
  ASSERT_TRUE(test::wait_until([&] { return view->hasFocus(); }));
  // ClearAndSelect drops any earlier selection and Select adds to it, so exactly rows 1 and 2 are
  // selected; Rows widens each to the whole row.
  view->selectionModel()->select(model()->index(1, 0),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  view->selectionModel()->select(model()->index(2, 0),
                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
  QTest::keyClick(view, Qt::Key_Delete);
  ASSERT_TRUE(test::wait_until([&] { return rows() == 2; }));
  // Items 0 and 3 remain in their order, which shows that exactly the selected rows went.
  const std::vector<ItemRow> left = context_.items.rows();
  EXPECT_EQ(left[0].id, sim_->items()[0]->id);
  EXPECT_EQ(left[1].id, sim_->items()[3]->id);
  // Delete in the address box edits the text, not the list.
  page().address_box->setText("ab");
  page().address_box->setFocus();
  // With the cursor at 0, Delete removes the "a" of "ab".
  page().address_box->setCursorPosition(0);
  QTest::keyClick(page().address_box, Qt::Key_Delete);
  EXPECT_EQ(page().address_box->text(), "b");
  EXPECT_EQ(rows(), 2);
}

TEST_F(WindowTest, WindowGrowsAndShrinksAroundItsDefaultLayout) {
  MainWindow& w = *window_;
  w.show();
  // A 1366x768 screen at 125 % leaves about 1093x584 logical pixels under a panel; the title bar
  // takes some 30 more.
  EXPECT_LE(w.minimumWidth(), 1093);
  EXPECT_LE(w.minimumHeight() + 30, 584);
  click_entry(2);
  import_items(12);
  ASSERT_TRUE(test::wait_until([&] { return rows() == 12; }));
  QTableView* view = page().list_view;
  // Column 3 is the last one; it is fully shown when its right edge lies within the viewport.
  auto id_column_shown = [&] {
    return view->columnViewportPosition(3) + view->columnWidth(3) <= view->viewport()->width();
  };
  // Integer division gives the number of whole rows that fit.
  auto rows_shown = [&] { return view->viewport()->height() / view->rowHeight(0); };
  const int default_rows = rows_shown();
  // Every column in view at every size, the address wide enough to read.
  auto columns_fit = [&] { return id_column_shown() && view->columnWidth(2) >= 150; };
  EXPECT_TRUE(columns_fit());

  w.resize(1200, 900);
  // The layout follows a resize only through events, hence the waits.
  ASSERT_TRUE(test::wait_until([&] { return pages()->height() > 466; }));
  EXPECT_TRUE(test::wait_until(columns_fit));
  EXPECT_GT(rows_shown(), default_rows);

  w.resize(w.minimumSize());
  ASSERT_TRUE(test::wait_until([&] { return pages()->height() < 466; }));
  EXPECT_TRUE(test::wait_until(columns_fit));
  EXPECT_GE(rows_shown(), 3);
  // At the minimum size the start button and the log must still lie fully inside the window.
  for (QWidget* b : {(QWidget*)page().start_button, (QWidget*)page().log}) {
    EXPECT_TRUE(w.rect().contains(QRect(b->mapTo(&w, QPoint(0, 0)), b->size())))
        << b->objectName().toStdString();
  }

  // 780x625 is the default size, so the page area and the row count return to their first values.
  w.resize(780, 625);
  ASSERT_TRUE(test::wait_until([&] { return pages()->height() == 466; }));
  EXPECT_EQ(rows_shown(), default_rows);
}

TEST_F(WindowTest, AddressBoxPromptComesAndGoes) {
  AddressBox* box = page().address_box;
  // No mode yet: "添加到列表" does nothing.
  box->setText("http://anything/");
  // With no address mode set, adding writes nothing to the log and adds no rows.
  click(page().add_button);
  wait_for_add();
  EXPECT_TRUE(log().isEmpty());
  EXPECT_EQ(rows(), 0);

  click_entry(2);
  // The prompt is drawn, never held: a click, a lost focus or typing leave no prompt in the text.
  EXPECT_TRUE(box->text().isEmpty());
  EXPECT_EQ(box->shown_text(), u("请输入宝贝地址"));
  QTest::mouseClick(box, Qt::LeftButton);
  // A FocusOut sent straight to the box stands for the focus leaving it.
  QFocusEvent out(QEvent::FocusOut, Qt::PopupFocusReason);
  QApplication::sendEvent(box, &out);
  EXPECT_TRUE(box->text().isEmpty());
  EXPECT_EQ(box->shown_text(), u("请输入宝贝地址"));
  QTest::keyClicks(box, "http://x/");
  EXPECT_EQ(box->text(), "http://x/");
  QTest::mouseClick(box, Qt::LeftButton);
  QApplication::sendEvent(box, &out);
  EXPECT_EQ(box->text(), "http://x/");

  // An empty box still reads as its prompt for "添加到列表", which reports it as not an item.
  box->clear();
  click(page().add_button);
  wait_for_add();
  EXPECT_FALSE(log().isEmpty());
  EXPECT_EQ(rows(), 0);
}

TEST_F(WindowTest, PastingThroughTheContextMenuGivesTheAddressAlone) {
  window_->show();
  window_->activateWindow();
  AddressBox* box = page().address_box;
  struct Case {
    int entry;
    const char* address;
  } cases[] = {{2, "http://detail.example/offer/1.html"}, {4, "http://shop.example/"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    click_entry(c.entry);
    box->setFocus(Qt::MouseFocusReason);
    QGuiApplication::clipboard()->setText(QString::fromUtf8(c.address));
    // A timer picks "Paste" once the menu is up (whether the box runs it in a loop of its own or not).
    bool pasted = false;
    // A repeating timer can fire even inside a menu's own event loop, where code after sendEvent
    // would not run until the menu closed; pasted keeps it from triggering twice.
    QTimer picker;
    picker.setInterval(10);
    QObject::connect(&picker, &QTimer::timeout, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu || pasted) return;
      for (QAction* a : menu->actions()) {
        // '&' marks mnemonics and is removed; matching by object name, English or Chinese text
        // finds the action whatever the language of the menu.
        const QString text = a->text().remove('&');
        if (a->objectName() == "edit-paste" || text.startsWith("Paste") || text.startsWith(u("粘贴"))) {
          pasted = true;
          a->trigger();
          menu->close();
          return;
        }
      }
    });
    picker.start();
    // Right button: the press first, then the menu, as a mouse gives them.
    QTest::mousePress(box, Qt::RightButton);
    QTest::mouseRelease(box, Qt::RightButton);
    QContextMenuEvent menu_event(QContextMenuEvent::Mouse, box->rect().center(),
                                 box->mapToGlobal(box->rect().center()));
    QApplication::sendEvent(box, &menu_event);
    // The paste only counts once the menu has closed as well.
    EXPECT_TRUE(test::wait_until([&] { return pasted && !QApplication::activePopupWidget(); }));
    picker.stop();
    EXPECT_EQ(box->text(), QString::fromUtf8(c.address));
    // Ctrl+V into the emptied box gives the address alone as well.
    box->clear();
    box->setFocus();
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box->text(), QString::fromUtf8(c.address));
  }
}

TEST_F(WindowTest, CollectAShopWithoutFreezingThenGenerateAPackage) {
  const sim::CatalogueShop& shop = sim_->shops()[0];
  click_entry(4);
  page().address_box->setText(QString::fromStdString(shop.address));
  sim::Faults slow;
  // 300 ms per answer makes the first page slow to fetch; ticks every 10 ms only pile up past 5 if
  // the event loop keeps running meanwhile.
  slow.latency_ms = 300;
  sim_->set_faults(slow);
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(10);
  click(page().add_button);
  // Both are set at once by the click, before any answer arrives.
  EXPECT_TRUE(ctl().adding());
  EXPECT_FALSE(page().add_button->isEnabled());
  wait_for_add();
  timer.stop();
  EXPECT_GT(ticks, 5) << "the event loop stood still while the first page was fetched";
  EXPECT_TRUE(page().add_button->isEnabled());
  sim_->set_faults({});
  // With the faults lifted, the crawls of every item are waited for before rows and log are
  // checked.
  ctl().harvester().wait_for_crawls();
  const int items = static_cast<int>(shop.item_ids.size());
  ASSERT_TRUE(test::wait_until([&] { return rows() == items && log().contains(u("宝贝下载完成")); }));
  EXPECT_TRUE(log().contains(u("  共搜索到：")));
  EXPECT_EQ(page().count_label->text(), QString::number(items));

  // The run: running states, then the Completion window and idle states.
  click(page().start_button);
  // The running pattern holds right after the click, with no wait.
  EXPECT_EQ(states(), "011 000000 1");
  // A whole run may take long, hence the 60 second limit.
  ASSERT_TRUE(test::wait_until([&] { return last_completion() != nullptr; }, 60000));
  CompletionWindow* done = last_completion();
  EXPECT_EQ(done->windowTitle(), u("复制完成！"));
  EXPECT_EQ(done->heading(), u("复制已经完成："));
  const QString save = page().save_path_box->text();
  const QStringList want = {u("下载总数： ") + QString::number(items),
                            u("成功下载： ") + QString::number(items), u("下载失败： 0"),
                            u("数据包： ") + save};
  EXPECT_EQ(done->lines(), want);
  EXPECT_FALSE(done->isModal());
  EXPECT_TRUE(done->isVisible());
  ASSERT_TRUE(test::wait_until([&] { return states() == "100 111111 1"; }));
  // After a run the list is emptied and the count reset to 0.
  EXPECT_EQ(rows(), 0);
  EXPECT_EQ(page().count_label->text(), "0");
  EXPECT_TRUE(std::filesystem::exists(page().save_path_box->text().toStdString()));
  EXPECT_TRUE(log().contains(u(" 文件写成功！")));

  // Bottom right of the screen.
  const QRect screen = done->screen()->geometry();
  // QRect's right and bottom are one short of the edge, hence the +1 on both sides; the window
  // sits 10 pixels from the right and 30 from the bottom.
  EXPECT_EQ(done->frameGeometry().right() + 1, screen.right() + 1 - 10);
  EXPECT_EQ(done->frameGeometry().bottom() + 1, screen.bottom() + 1 - 30);

  // 预览 opens the page beside the data file, 打开文件夹 its folder.
  const QString html = save.left(save.lastIndexOf('.')) + ".html";
  const auto buttons = done->findChildren<QPushButton*>();
  ASSERT_EQ(buttons.size(), 2);
  EXPECT_EQ(buttons[0]->text(), u("预览"));
  EXPECT_EQ(buttons[1]->text(), u("打开文件夹"));
  // Cleared so that only the URLs of the two clicks below are counted.
  dialogs_.opened.clear();
  click(buttons[0]);
  click(buttons[1]);
  ASSERT_EQ(dialogs_.opened.size(), 2u);
  EXPECT_EQ(dialogs_.opened[0], QUrl::fromLocalFile(html));
  // The folder is everything before the last '/'.
  EXPECT_EQ(dialogs_.opened[1], QUrl::fromLocalFile(save.left(save.lastIndexOf('/'))));
}

// The last session left a run unfinished: its journal (two of four items done) and the note that
// says where it lies. 是 brings the unfinished rows back and the run goes on at its save path; 否
// sets the journal aside and leaves the list alone.
TEST_F(WindowTest, StartingWithAnUnfinishedRunAsksAndGoesOn) {
  // Each pass drops the window and the list and uses its own folder, so the two answers share no
  // files.
  for (const bool yes : {true, false}) {
    SCOPED_TRACE(yes ? "是" : "否");
    window_.reset();
    context_.items.clear();
    const std::filesystem::path folder = home_.path() / (yes ? "yes" : "no");
    std::filesystem::create_directories(folder / "aliT7");
    const std::string save = (folder / "aliT7.csv").string();
    JournalHeader header;
    header.save_path = save;
    header.settings.output_kind = OutputKind::TaobaoAssistant;
    for (const sim::CatalogueItem* item : sim_->items()) {
      // The journal covers the first four items only.
      if (header.rows.size() == 4) break;
      header.rows.push_back({item->title, item->price, item->item_page, item->id});
    }
    const std::filesystem::path journal = journal_path_for(save);
    {
      RunJournalWriter writer;
      ASSERT_EQ(writer.create(journal, header), "");
      // Items 0 and 2 are journaled as done, each with a picture file of 7 bytes, the length of
      // "picture", recorded with that size.
      for (int i : {0, 2}) {
        test::write_bytes(folder / "aliT7" / ("done" + std::to_string(i) + ".tbi"), "picture");
        ASSERT_EQ(writer.append({header.rows[static_cast<size_t>(i)],
                                 "|*|DONE-" + std::to_string(i) + "|*|\r\n",
                                 {{"aliT7/done" + std::to_string(i) + ".tbi", 7}}}),
                  "");
      }
    }
    dialogs_.next_yes_no_answers = {yes};
    dialogs_.questions.clear();
    const std::filesystem::path note = window_logic::run_note_path(context_.program_folder);
    // The note tells startup where the journal lies; run_startup reads it and asks the question.
    ASSERT_TRUE(write_run_note(note, journal));
    window_ = run_startup(context_, shell_, dialogs_, quick_startup());
    ASSERT_TRUE(window_);
    ASSERT_EQ(dialogs_.questions.size(), 1u);
    // 2 of 4: the two appended entries against the four rows of the header.
    EXPECT_EQ(dialogs_.questions[0], u("上次生成未完成（已完成 2 / 共 4 个宝贝），是否继续？"));
    // For 否 the journal is kept beside its old name with ".old", the note is removed and the list
    // stays empty and idle.
    if (!yes) {
      EXPECT_EQ(rows(), 0);
      EXPECT_FALSE(std::filesystem::exists(journal));
      EXPECT_TRUE(std::filesystem::exists(journal.string() + ".old"));
      EXPECT_FALSE(std::filesystem::exists(note));
      EXPECT_EQ(states(), "100 111111 1");
      continue;
    }
    EXPECT_EQ(page().save_path_box->text().toStdString(), save);
    ASSERT_TRUE(test::wait_until([&] { return last_completion() != nullptr; }, 60000));
    // The totals count all four items, the two from the journal included.
    const QStringList want = {u("下载总数： 4"), u("成功下载： 4"), u("下载失败： 0"),
                              u("数据包： ") + QString::fromStdString(save)};
    EXPECT_EQ(last_completion()->lines(), want);
    ASSERT_TRUE(test::wait_until([&] { return states() == "100 111111 1"; }));
    EXPECT_EQ(rows(), 0);
    EXPECT_TRUE(log().contains(u("继续上次未完成的生成【已完成 2 / 共 4 个宝贝】")));
    // The two finished items come from the journal, the other two were fetched now.
    const std::string data = gbk_to_utf8(test::read_bytes(save));
    EXPECT_NE(data.find("\"DONE-0\""), std::string::npos);
    EXPECT_NE(data.find("\"DONE-2\""), std::string::npos);
    EXPECT_EQ(data.find("DONE-1"), std::string::npos);
    for (size_t i : {size_t{1}, size_t{3}})
      EXPECT_NE(data.find("," + header.rows[i].id + ","), std::string::npos) << header.rows[i].id;
    // The journaled picture stays, while journal and note are removed once the run completes.
    EXPECT_TRUE(std::filesystem::exists(folder / "aliT7" / "done0.tbi"));
    EXPECT_FALSE(std::filesystem::exists(journal));
    EXPECT_FALSE(std::filesystem::exists(note));
  }
}

}  // namespace
}  // namespace kestrova::gui
