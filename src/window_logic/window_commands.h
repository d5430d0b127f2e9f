#pragma once
// The window's commands, the keys that give them and the list menu, for every toolkit. A window
// maps each of its widgets to a command and hands a click to WindowController::run; its caption
// and whether it takes input come from here.
#include <span>

namespace kestrova::window_logic {

struct ControlStates;

enum class Command {
  None,      // a separator in a menu
  Navigate,  // Navigation bar entry N (run's `entry`); the last one only asks to exit
  AddToList,
  ImportList,
  ExportList,  // 导出列表 and the menu's 导出宝贝列表
  ChangeSavePath,
  DeleteSelected,  // 删除, 删除选中宝贝 and the Delete key
  ClearList,
  StartGeneration,
  PauseOrContinue,
  StopGeneration,
  OpenInBrowser,
  OpenInSpreadsheet,
  CopyAddress,
  CopyName,
  SaveSettings,
  AddLocalKey,
  RemoveLocalKey,
  OpenRulesPage,
  SaveRules,
  CloseRulesPage,
  OpenServicePage,
  StartCheck,         // 检查更新: every catalogued item fetched again and compared
  AddChangedToList,   // 加入列表: the changed items into the Item list
  ExportCheckReport,  // 导出报告
  RequestExit,        // the tray menu's 退出程序; stays the last
};
inline constexpr Command kLastCommand = Command::RequestExit;

// The caption of the button or menu entry that gives `command`; "" for one without (Navigate, None).
const char* command_caption(Command command);

// Whether `command` takes input in `states`; a command no run state touches always does.
bool command_enabled(const ControlStates& states, Command command);

// The list menu ("列表菜单"), top to bottom; Command::None is a separator.
std::span<const Command> list_menu();
// The tray menu ("系统菜单").
std::span<const Command> tray_menu();
// A menu entry's caption: the command's, or the menu's own wording of it.
const char* menu_caption(Command command);

// A key and where it counts. Alt+1.. come from the Navigation bar's entries.
enum class Key { Digit, Delete, Enter };
enum class KeyPlace {
  Window,      // anywhere in the Main window
  ItemList,    // the Item list view has the focus
  AddressBox,  // the address box has the focus
};
struct KeyBinding {
  Key key;
  int digit;  // Key::Digit: 1..9
  bool alt;
  KeyPlace place;
  Command command;
  int entry;  // Command::Navigate: the entry number
};
std::span<const KeyBinding> key_bindings();

}  // namespace kestrova::window_logic
