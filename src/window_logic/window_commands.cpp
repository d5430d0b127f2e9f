/*
 * Maps each Command to its button caption, an optional menu caption and the ControlStates flag
 * that enables it. It also lists the commands of the list menu, the tray menu and the key
 * bindings. Lookups scan the tables in order. A command missing from kCommands falls back to the
 * None row, which has an empty caption and is always enabled.
 */
#include "window_logic/window_commands.h"

#include <vector>

#include "window_logic/window_controller.h"
#include "window_logic/window_view.h"

namespace kestrova::window_logic {
namespace {

struct CommandRow {
  Command command;
  const char* caption;
  // The control state that lets it take input; nullptr: none, it always does.
  bool ControlStates::*state;
};

// None must stay first, because row_of falls back to kCommands[0].
constexpr CommandRow kCommands[] = {
    {Command::None, "", nullptr},
    {Command::Navigate, "", nullptr},
    {Command::AddToList, "添加到列表", &ControlStates::add},
    {Command::ImportList, "导入列表", &ControlStates::list_editing},
    {Command::ExportList, "导出列表", nullptr},
    {Command::ChangeSavePath, "更改", &ControlStates::list_editing},
    {Command::DeleteSelected, "删除", &ControlStates::list_editing},
    {Command::ClearList, "清空", &ControlStates::list_editing},
    {Command::StartGeneration, "生成数据包", &ControlStates::start},
    {Command::PauseOrContinue, "暂停", &ControlStates::pause},
    {Command::StopGeneration, "停止", &ControlStates::stop},
    {Command::OpenInBrowser, "用IE打开宝贝链接", nullptr},
    {Command::OpenInSpreadsheet, "用EXCEL打开宝贝列表", nullptr},
    {Command::CopyAddress, "复制宝贝地址", nullptr},
    {Command::CopyName, "复制宝贝名称", nullptr},
    {Command::SaveSettings, "保存配置", nullptr},
    {Command::AddLocalKey, "添加", nullptr},
    {Command::RemoveLocalKey, "删除", nullptr},
    {Command::OpenRulesPage, "导出规则…", nullptr},
    {Command::SaveRules, "保存规则", nullptr},
    {Command::CloseRulesPage, "返回配置", nullptr},
    {Command::OpenServicePage, "在线客服", nullptr},
    {Command::StartCheck, "检查更新", &ControlStates::check},
    {Command::AddChangedToList, "加入列表", &ControlStates::list_editing},
    {Command::ExportCheckReport, "导出报告", nullptr},
    {Command::RequestExit, "退出程序", nullptr},
};

const CommandRow& row_of(Command command) {
  for (const CommandRow& row : kCommands)
    if (row.command == command) return row;
  return kCommands[0];
}

// The menu's own captions where they differ from the button's.
constexpr struct {
  Command command;
  const char* caption;
} kMenuCaptions[] = {
    {Command::ExportList, "导出宝贝列表"},
    {Command::DeleteSelected, "删除选中宝贝"},
};

constexpr Command kListMenu[] = {
    Command::ExportList,  Command::OpenInBrowser, Command::OpenInSpreadsheet, Command::None,
    Command::CopyAddress, Command::CopyName,      Command::DeleteSelected,
};

}  // namespace

const char* command_caption(Command command) { return row_of(command).caption; }

const char* menu_caption(Command command) {
  // A menu's own caption is looked up first, then the button's.
  for (const auto& m : kMenuCaptions)
    if (m.command == command) return m.caption;
  return command_caption(command);
}

bool command_enabled(const ControlStates& states, Command command) {
  const CommandRow& row = row_of(command);
  // A row with no state is always enabled; otherwise that ControlStates member decides.
  return row.state == nullptr || states.*row.state;
}

std::span<const Command> list_menu() { return kListMenu; }

std::span<const Command> tray_menu() {
  // Static, so the returned span still points at live storage after the call.
  static constexpr Command kTrayMenu[] = {Command::RequestExit};
  return kTrayMenu;
}

std::span<const KeyBinding> key_bindings() {
  // Built once on the first call, so the navigation entries are counted only then. Static storage
  // keeps the span valid.
  static const std::vector<KeyBinding> keys = [] {
    std::vector<KeyBinding> k;
    const int entries = static_cast<int>(navigation_entries().size());
    // Digits are bound only up to the number of entries and never past 9. For example, 5 entries
    // bind digits 1 to 5, each passing its digit as Navigate's argument.
    for (int n = 1; n <= entries && n <= 9; ++n)
      k.push_back({Key::Digit, n, true, KeyPlace::Window, Command::Navigate, n});
    // Delete acts only in the item list and Enter only in the address box.
    k.push_back({Key::Delete, 0, false, KeyPlace::ItemList, Command::DeleteSelected, 0});
    k.push_back({Key::Enter, 0, false, KeyPlace::AddressBox, Command::AddToList, 0});
    return k;
  }();
  return keys;
}

}  // namespace kestrova::window_logic
