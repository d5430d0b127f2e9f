#pragma once
// The numbers of the window's controls and commands. The message-driven test finds controls by
// them, so they are part of the window's outside face: change them together with that test.
#include "window_logic/window_commands.h"

namespace kestrova::win32::ids {

// Window classes and captions the test looks for.
inline constexpr const wchar_t* kMainClass = L"KestrovaMainWindow";
inline constexpr const wchar_t* kCompletionClass = L"KestrovaCompletion";
inline constexpr const wchar_t* kExitClass = L"KestrovaExitConfirmation";
inline constexpr const wchar_t* kSplashClass = L"KestrovaSplash";
inline constexpr const wchar_t* kSetupClass = L"KestrovaSetup";

// The Tray icon's callback message to the main window (its lParam is the mouse message).
inline constexpr unsigned kTrayCallback = 0x8000 + 10;  // WM_APP + 10

// Navigation bar entry N (1..7) as a command of the main window; Alt+N sends the same.
inline constexpr int kNavigateBase = 100;

// Pages (children of the main window).
inline constexpr int kStartPage = 150;
inline constexpr int kCollectPage = 151;
inline constexpr int kSettingsPage = 152;
inline constexpr int kHelpPage = 153;
inline constexpr int kRulesPage = 154;
inline constexpr int kNavigationBar = 160;
inline constexpr int kBanner = 161;
inline constexpr int kStatusBar = 162;

// 采集 page.
inline constexpr int kAddressCaption = 200;
inline constexpr int kAddressBox = 201;
inline constexpr int kAddButton = 202;
inline constexpr int kListView = 203;
inline constexpr int kCountCaption = 204;
inline constexpr int kCountLabel = 205;
inline constexpr int kDeleteButton = 206;
inline constexpr int kClearButton = 207;
inline constexpr int kImportButton = 208;
inline constexpr int kExportButton = 209;
inline constexpr int kSaveCaption = 210;
inline constexpr int kSavePathBox = 211;
inline constexpr int kChangeButton = 212;
inline constexpr int kStartButton = 213;
inline constexpr int kPauseButton = 214;
inline constexpr int kStopButton = 215;
inline constexpr int kLogTabs = 216;
inline constexpr int kLog = 217;
// The 货源监控 tab: its buttons, its list and its note.
inline constexpr int kCheckButton = 218;
inline constexpr int kAddChangedButton = 219;
inline constexpr int kExportReportButton = 220;
inline constexpr int kMonitorList = 221;
inline constexpr int kMonitorNote = 222;

// A menu entry (the list and the tray menus) and a key that gives a command: kMenuCommand plus the
// command's number.
inline constexpr int kMenuCommand = 300;
constexpr int menu_id(window_logic::Command command) { return kMenuCommand + static_cast<int>(command); }

// 配置 page: setting control N (window_logic::setting_controls()) is kSettingControl + N, the
// arrows of a number box kSettingArrows + N.
inline constexpr int kSettingControl = 420;
inline constexpr int kSettingArrows = 450;
inline constexpr int kSaveSettings = 412;
inline constexpr int kLocalKeys = 413;
inline constexpr int kAddKey = 414;
inline constexpr int kRemoveKey = 415;
inline constexpr int kRulesButton = 416;

// 开始 and 帮助 pages.
inline constexpr int kIntroduction = 501;
inline constexpr int kServicePicture = 502;
inline constexpr int kNews = 503;
inline constexpr int kHelpText = 504;

// Completion window: the heading, then its lines from kCompletionLine on.
inline constexpr int kCompletionHeading = 601;
inline constexpr int kCompletionLine = 610;
// Its buttons, from kCompletionAction on (after the lines, which are never 20).
inline constexpr int kCompletionAction = 630;

// 规则 page: the buttons, then field N's editor at kRulesField + N.
inline constexpr int kRulesSave = 701;
inline constexpr int kRulesBack = 702;
inline constexpr int kRulesField = 710;

// The buttons of the pages and the command each gives; a page makes them with command_button.
struct CommandControl {
  int id;
  window_logic::Command command;
};
inline constexpr CommandControl kCommandControls[] = {
    {kAddButton, window_logic::Command::AddToList},
    {kDeleteButton, window_logic::Command::DeleteSelected},
    {kClearButton, window_logic::Command::ClearList},
    {kImportButton, window_logic::Command::ImportList},
    {kExportButton, window_logic::Command::ExportList},
    {kChangeButton, window_logic::Command::ChangeSavePath},
    {kStartButton, window_logic::Command::StartGeneration},
    {kPauseButton, window_logic::Command::PauseOrContinue},
    {kStopButton, window_logic::Command::StopGeneration},
    {kCheckButton, window_logic::Command::StartCheck},
    {kAddChangedButton, window_logic::Command::AddChangedToList},
    {kExportReportButton, window_logic::Command::ExportCheckReport},
    {kSaveSettings, window_logic::Command::SaveSettings},
    {kAddKey, window_logic::Command::AddLocalKey},
    {kRemoveKey, window_logic::Command::RemoveLocalKey},
    {kRulesButton, window_logic::Command::OpenRulesPage},
    {kRulesSave, window_logic::Command::SaveRules},
    {kRulesBack, window_logic::Command::CloseRulesPage},
    {kServicePicture, window_logic::Command::OpenServicePage},
};

// The key-pair dialog; 保存 is IDOK and 取消 IDCANCEL.
inline constexpr int kSetupEndpoint = 801;
inline constexpr int kSetupAppkey = 802;
inline constexpr int kSetupSecret = 803;
inline constexpr int kSetupStatus = 804;
inline constexpr int kSetupTest = 805;

}  // namespace kestrova::win32::ids
