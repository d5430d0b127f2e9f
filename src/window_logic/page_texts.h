#pragma once
// Every text the window's pages, its tray menu and its small windows show, for every toolkit. A
// command's caption is with the command (window_commands.h), a setting control's with its row
// (settings_controls.h), a Navigation bar entry's and the banner texts with the entries
// (navigation_entries()), a list column's with the columns (list_columns.h).
#include <string>

#include "window_logic/window_commands.h"
#include "window_logic/window_view.h"

namespace kestrova::window_logic::text {

// ---- The program
inline constexpr const char* kBrand = "Kestrova";
inline constexpr const char* kProduct = "宝贝复制专家";
inline constexpr const char* kTagLine = "阿里巴巴宝贝一键复制 · 数据包生成";
// "V2.11", from the build's version.
std::string version();
// "Kestrova V2.11": the Main window's caption and the Tray icon's tip.
std::string window_caption();
// "宝贝复制专家 V2.11", under the brand on the Navigation bar.
std::string product_line();

// ---- The pages: the page control's tab texts (never shown: only the Navigation bar switches).
struct PageTab {
  Page page;
  const char* caption;
};
inline constexpr PageTab kPageTabs[] = {
    {Page::Start, "开始"}, {Page::Collect, "采集"}, {Page::Settings, "配置"},
    {Page::Help, "帮助"},  {Page::Rules, "规则"},
};

// ---- 开始
inline constexpr const char* kIntroductionGroup = "软件介绍";
inline constexpr const char* kNewsGroup = "产品动态";
inline constexpr const char* kServiceTitle = "在线客服";
inline constexpr const char* kServiceNote = "点击联系我们";

// ---- 采集
inline constexpr const char* kFirstAddressCaption = "商品地址：";
inline constexpr const char* kCountCaption = "宝贝数：";
inline constexpr const char* kSaveCaption = "保存路径：";
inline constexpr const char* kListMenuTitle = "列表菜单";

// The tabs under the Item list, in order; each window makes a tab's content by its kind.
enum class CollectTab { Log, Monitor };
struct CollectTabText {
  CollectTab tab;
  const char* caption;
};
inline constexpr CollectTabText kCollectTabs[] = {
    {CollectTab::Log, "操作记录"},
    {CollectTab::Monitor, "货源监控"},
};
// The 货源监控 tab's commands, left to right (检查更新's 暂停 and 停止 are the run's buttons).
inline constexpr Command kMonitorCommands[] = {Command::StartCheck, Command::AddChangedToList,
                                               Command::ExportCheckReport};
inline constexpr const char* kMonitorNote = "复制过的宝贝；有变化和已失效的宝贝标出颜色";

// ---- 配置 (its setting controls are the rows of settings_controls.h)
inline constexpr const char* kSettingsGroup = "宝贝采集设置";
inline constexpr const char* kLocalKeysTitle = "本机密钥";
inline constexpr const char* kLocalKeysTip = "配置地址未给出密钥时使用；只列出 App Key";
inline constexpr const char* kNotesGroup = "注意事项";
inline constexpr const char* kNotes[] = {
    "1. 生成阿里巴巴商机助理数据包时，建议不要下载描述图片。",
    "2. 淘宝助理5.X数据包导入后，请补全宝贝属性、销售属性和运费设置后再上传。",
};
// The notes as one text, the lines joined by `line_break`.
std::string notes_text(const std::string& line_break);
inline constexpr const char* kRulesButtonTip = "导出数据包前改价格、改标题、去违禁词";

// ---- 规则
inline constexpr const char* kRulesGroup = "导出规则（options/rules.ini）";
inline constexpr const char* kRulesBanner = "导出数据包前改价格、改标题、去违禁词，保存在 options/rules.ini";

// ---- The tray menu
inline constexpr const char* kTrayMenuTitle = "系统菜单";

// ---- The Exit confirmation window
inline constexpr const char* kExitTitle = "退出程序？";
// The answers of a yes/no question, whatever the system's language.
inline constexpr const char* kYesCaption = "是";
inline constexpr const char* kNoCaption = "否";
inline constexpr const char* kExitQuestion = "你是否确定退出程序！";
inline constexpr const char* kExitConfirm = "确 定";
inline constexpr const char* kExitCancel = "取 消";

// ---- The key-pair dialog
inline constexpr const char* kSetupFirstTitle = "设置密钥";
inline constexpr const char* kSetupAddTitle = "添加密钥";
inline constexpr const char* kSetupEndpointCaption = "配置地址：";
inline constexpr const char* kSetupEndpointPrompt = "https://…";
inline constexpr const char* kSetupAppkeyCaption = "App Key：";
inline constexpr const char* kSetupSecretCaption = "密钥：";
inline constexpr const char* kSetupTest = "测试";
inline constexpr const char* kSetupSave = "保存";
inline constexpr const char* kSetupCancel = "取消";

}  // namespace kestrova::window_logic::text
