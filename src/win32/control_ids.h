#pragma once
// The numbers of the window's controls and commands. The message-driven test finds controls by
// them, so they are part of the window's outside face: change them together with that test.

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

// The list menu.
inline constexpr int kMenuExport = 301;
inline constexpr int kMenuOpenBrowser = 302;
inline constexpr int kMenuOpenExcel = 303;
inline constexpr int kMenuCopyAddress = 304;
inline constexpr int kMenuCopyName = 305;
inline constexpr int kMenuDelete = 306;
// The tray menu.
inline constexpr int kMenuExitProgram = 310;

// 配置 page.
inline constexpr int kDownloadImages = 401;
inline constexpr int kTaobaoOnly = 402;
inline constexpr int kFailureHandling = 403;
inline constexpr int kImageParallel = 404;
inline constexpr int kImageParallelSpin = 405;
inline constexpr int kLinkKeep = 406;
inline constexpr int kLinkRemove = 407;
inline constexpr int kLinkReplace = 408;
inline constexpr int kReplacementLink = 409;
inline constexpr int kKindBusiness = 410;
inline constexpr int kKindTaobao = 411;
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

// The key-pair dialog; 保存 is IDOK and 取消 IDCANCEL.
inline constexpr int kSetupEndpoint = 801;
inline constexpr int kSetupAppkey = 802;
inline constexpr int kSetupSecret = 803;
inline constexpr int kSetupStatus = 804;
inline constexpr int kSetupTest = 805;

}  // namespace kestrova::win32::ids
