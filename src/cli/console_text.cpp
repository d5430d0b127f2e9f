/*
 * Picks the language of console text and renders messages. English strings are the keys of a fixed
 * table of Chinese texts. say looks a string up only for Chinese and otherwise falls back to the
 * English, and its second form fills the "{}" places in order. language_of_locale lets the first
 * of LC_ALL, LC_MESSAGES and LANG that is set and non-empty decide. nearest_word suggests a close
 * spelling for a mistyped word, using an edit distance.
 */
#include "cli/console_text.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <numeric>

namespace kestrova::cli {

namespace {

// English text -> Chinese text. "{}" marks where a caller's value goes, in the same order.
const std::map<std::string_view, std::string_view>& chinese() {
  // Built once, on first use. A key must match the caller's English exactly, line breaks included;
  // any text not found here is printed in English even in Chinese mode. Each value must have the
  // same number of "{}" places as its key.
  static const std::map<std::string_view, std::string_view> table = {
      // Help.
      {"Collects marketplace items into a list file and writes import packages for them.",
       "把批发市场的宝贝收进列表文件，并为它们生成导入数据包。"},
      {"Print the program's version and exit", "显示程序版本后退出"},
      {"Print this help and exit", "显示本帮助后退出"},
      {"The program folder (default: $KESTROVA_HOME, else the executable's folder; an installed\n"
       "program uses ~/.config/kestrova)",
       "程序文件夹（默认：$KESTROVA_HOME，否则为程序所在文件夹；安装的程序用 ~/.config/kestrova）"},
      {"The program folder (default: %KESTROVA_HOME%, else the executable's folder; an installed\n"
       "program uses %APPDATA%\\Kestrova)",
       "程序文件夹（默认：%KESTROVA_HOME%，否则为程序所在文件夹；安装的程序用 %APPDATA%\\Kestrova）"},
      {"Print only the final lines", "只显示最后的结果行"},
      {"End with one JSON line: command, exit code, counts and paths",
       "最后输出一行 JSON：命令、退出码、数量和路径"},
      {"Add the item, the shop listing or the whole shop at ADDRESS to a list file",
       "把 ADDRESS 处的宝贝、店铺分类或整个店铺加入列表文件"},
      {"Write the import package for the items of a list file", "为列表文件中的宝贝生成导入数据包"},
      {"Print the current settings (secrets never shown)", "显示当前设置（不显示密钥）"},
      {"What ADDRESS is: item (one item page), list (one category or search listing of a shop),\n"
       "shop (every listing page of a whole shop)",
       "ADDRESS 的类型：item（一个宝贝页），list（店铺的一个分类或搜索列表），shop（整个店铺）"},
      {"The item, listing or shop address", "宝贝、分类或店铺地址"},
      {"The list file (GBK, name||id||price||address per line); rows already in it are kept\n"
       "and the new ones appended",
       "列表文件（GBK，每行 名称||ID||价格||地址）；已有的行保留，新行追加在后"},
      {"The list file whose items are fetched; the items that fail stay in it",
       "要下载的宝贝所在的列表文件；失败的宝贝留在其中"},
      {"The data file, e.g. package/taobao.csv (\".csv\" is added when the name has no dot);\n"
       "the pictures go to the folder of the same name beside it (package/taobao/)",
       "数据包文件，如 package/taobao.csv（名称没有点时加上 "
       "\".csv\"）；\n图片放在旁边的同名文件夹（package/taobao/）"},
      {"Go on with the unfinished run recorded beside the data file (FILE.journal), keeping\n"
       "its finished items and pictures; without it such a run makes generate refuse to start",
       "继续数据包旁记录的未完成的生成（FILE."
       "journal），保留已完成的宝贝和图片；\n不加此项时，有未完成的生成则 generate 拒绝开始"},
      {"A list longer than 1000 rows: packages of at most 1000 rows each, one after the other\n"
       "(name-1.csv with pictures in name-1/, name-2.csv, ...)",
       "超过 1000 行的列表：依次生成每个最多 1000 行的数据包\n（name-1.csv，图片在 "
       "name-1/，name-2.csv，……）"},
      {"Download the description images too and point the text at them",
       "同时下载描述图片，并让描述指向它们"},
      {"With --desc-images: download only images kept on Taobao's image space",
       "与 --desc-images 同用：只下载淘宝图片空间的图片"},
      {"How many of an item's pictures are downloaded at the same time (default: the saved\n"
       "setting, 4 unless changed); 1 fetches them one after another",
       "一个宝贝的图片同时下载几张（默认：保存的设置，未改则为 4）；1 表示逐张下载"},
      {"A description image whose download brings nothing (default: the saved setting):\n"
       "  1  keep its remote address in the description\n"
       "  2  take it out of the description\n"
       "  3  try once more, then take it out",
       "描述图片下载失败时（默认：保存的设置）：\n  1  描述中保留其网络地址\n  2  从描述中去掉\n  3  "
       "再试一次，仍失败则去掉"},
      {"Hyperlinks in the descriptions (default: the saved setting, else 2):\n"
       "  1  leave them as they are\n"
       "  2  take the anchors out\n"
       "  3  point every link at --link URL",
       "描述中的超链接（默认：保存的设置，否则为 2）：\n  1  保持原样\n  2  去掉链接\n  3  全部指向 --link "
       "URL"},
      {"The replacement address for --links 3", "--links 3 使用的替换地址"},
      {"The package to write (default: the saved setting):\n"
       "  5  Taobao Assistant 5.x: GBK comma-separated file, main pictures named .tbi\n"
       "  4  Business Assistant: UTF-16 tab-separated file, main pictures named .ali",
       "要生成的数据包（默认：保存的设置）：\n  5  淘宝助理 5.x：GBK 逗号分隔文件，主图为 .tbi\n  4  "
       "生意助手：UTF-16 制表符分隔文件，主图为 .ali"},
      {"Exit codes: 0 done, every item written; 1 usage or input error; 2 start-up failed (no key pairs);\n"
       "3 data file or list file not written; 4 partial (some items failed and stay in the list file, or\n"
       "nothing was found at the address); 5 the catalogue could not be opened, read or written (the\n"
       "packages stand as written); 130 interrupted.",
       "退出码：0 完成，全部宝贝已写入；1 用法或输入错误；2 启动失败（没有密钥对）；\n3 "
       "数据包或列表文件未写入；"
       "4 部分完成（有宝贝失败并留在列表文件中，或该地址没有找到宝贝）；\n5 "
       "货源目录无法打开、读取或写入（数据包已照常写好）；130 被中断。"},
      {"The items copied into packages: list, show ID, forget ID... (or --package FILE), export FILE.csv",
       "复制进数据包的宝贝（货源目录）：list 列出，show ID 查看，forget ID...（或 --package 文件）删除，"
       "export 文件.csv 导出"},
      {"list, show, forget or export", "list、show、forget 或 export"},
      {"show: the ID; forget: the IDs; export: the CSV file to write",
       "show：宝贝 ID；forget：要删除的 ID；export：要写入的 CSV 文件"},
      {"Only the items that went into this data file", "只要生成进这个数据包的宝贝"},
      {"Only the items copied from this shop (its host or an address on it)",
       "只要从这个店铺复制的宝贝（店铺主机名或店铺里的地址）"},
      {"Only the items whose last check found this", "只要上次检查结果为此的宝贝"},
      {"Only the items copied on or after this day", "只要这一天及以后复制的宝贝"},
      {"--status must be unchanged, changed, gone or not_checked, not {}",
       "--status 必须是 unchanged、changed、gone 或 not_checked，而不是 {}"},
      {"--since must be a day, YYYY-MM-DD, not {}", "--since 必须是日期 YYYY-MM-DD，而不是 {}"},
      {"catalogue list takes no IDs; use --package, --shop, --status or --since",
       "catalogue list 不接受 ID；请用 --package、--shop、--status 或 --since"},
      {"catalogue show needs one ID", "catalogue show 需要一个宝贝 ID"},
      {"catalogue export needs FILE.csv", "catalogue export 需要一个 CSV 文件名"},
      {"catalogue forget needs IDs or --package FILE", "catalogue forget 需要宝贝 ID 或 --package 文件"},
      {"{} items in {}", "共 {} 个宝贝  {}"},
      {"{} is not in the catalogue", "货源目录中没有 {}"},
      {"{} items written to {}", "已导出 {} 个宝贝到 {}"},
      {"{} items forgotten", "已从货源目录删除 {} 个宝贝"},
      {"none of the items named is in the catalogue", "所指的宝贝都不在货源目录中"},
      {"Global options (before or after the command):", "全局选项（可放在命令前或后）："},
      {"Examples:", "示例："},
      {"Commands", "命令"},
      {"Options", "选项"},
      {"Usage", "用法"},
      {"Positionals", "参数"},
      {"REQUIRED", "必需"},
      // Usage errors.
      {"no command given", "没有给出命令"},
      {"unknown command {}", "未知命令 {}"},
      {"unknown option {}", "未知选项 {}"},
      {"; did you mean {}?", "；您是不是要用 {}？"},
      {"{} needs a value ({})", "{} 需要一个值（{}）"},
      {"{} is required", "缺少 {}"},
      {"unexpected argument {}", "多余的参数 {}"},
      {"Run '{} --help' for more information.", "运行 '{} --help' 查看用法。"},
      {"{} must be {}, not {}", "{} 必须是 {}，不能是 {}"},
      {" or ", " 或 "},
      {" to ", " 至 "},
      // The console's own messages.
      {"start-up failed: {}: {}", "启动失败：{}：{}"},
      {"--mode must be item, list or shop, not {}", "--mode 必须是 item、list 或 shop，不能是 {}"},
      {"cannot read list file: {} ({})", "无法读取列表文件：{}（{}）"},
      {"not a list file (no line of the form name||id||price||address): {}",
       "不是列表文件（没有 名称||ID||价格||地址 形式的行）：{}"},
      {"{} line(s) of {} not of the form name||id||price||address; kept in the file as they are",
       "有 {} 行不是 名称||ID||价格||地址 形式，原样留在 {} 中"},
      {"cannot write {}: {}", "无法写入 {}：{}"},
      {"interrupted; {} rows collected so far written to {}", "已中断；已收集的 {} 行已写入 {}"},
      {"nothing collected at {}", "{} 没有收集到宝贝"},
      {"--links 3 needs a replacement link (--link URL)", "--links 3 需要替换地址（--link URL）"},
      {"{} of {} items failed; they stay in {}", "有 {} 个宝贝失败（共 {} 个）；它们留在 {} 中"},
      {"program folder: ", "程序文件夹："},
      {"keys {} needs an APPKEY", "keys {} 需要 APPKEY"},
      {"no key pair {}", "没有密钥对 {}"},
      {"keys add reads the secret from standard input; none was given",
       "keys add 从标准输入读取密钥，但没有读到"},
      {"no key pairs: set config_endpoint in {} or add your own pair with\n"
       "  kestrova-cli keys add APPKEY    (then type the secret and press Enter)",
       "没有密钥对：在 {} 中设置 config_endpoint，或者添加自己的密钥对：\n"
       "  kestrova-cli keys add APPKEY    （然后输入密钥并回车）"},
      {"Your own key pairs, kept on this computer: add APPKEY (the secret from standard input), list, remove "
       "APPKEY, test [APPKEY] (one signed request to the gateway)",
       "本机保存的自己的密钥对：add APPKEY（密钥从标准输入读取）、list、remove APPKEY、test "
       "[APPKEY]（向接口网关发一次签名请求）"},
      {"add, list, remove or test", "add、list、remove 或 test"},
      {"The app key (add, remove; test: only this pair)", "应用 key（add、remove；test：只测这一对）"},
      {"accepted", "可用"},
      {"ca_file not used: {}", "未使用 ca_file：{}"},
      {"rejected: {}", "被拒绝：{}"},
      {"no verdict: {}", "网关未给出结论：{}"},
      {"no answer: {}", "无应答：{}"},
      {"the gateway {} did not answer", "接口网关 {} 没有应答"},
      {"{} of {} key pairs not accepted", "{} 对密钥未通过（共 {} 对）"},
      {"no key pairs kept here; add one with\n"
       "  kestrova-cli keys add APPKEY    (then type the secret and press Enter)",
       "本机没有密钥对；请添加：\n"
       "  kestrova-cli keys add APPKEY    （然后输入密钥并回车）"},
      {"settings file: ", "设置文件："},
      {"{} was saved by another Windows user or on another computer: add the pair again",
       "{} 是另一个 Windows 用户（或另一台电脑）保存的，无法读取：请重新添加密钥"},
  };
  return table;
}

// Only the first two characters count: "zh_CN.UTF-8" is Chinese. A null value is not. For "z"
// alone, value[1] is the terminator, so it is not Chinese either.
bool starts_with_zh(const char* value) { return value && value[0] == 'z' && value[1] == 'h'; }

}  // namespace

Language language_of_locale(const char* lc_all, const char* lc_messages, const char* lang) {
  // The first non-empty variable decides even when it is not Chinese: LC_ALL="C" with LANG="zh_CN"
  // gives English.
  for (const char* value : {lc_all, lc_messages, lang})
    if (value && *value) return starts_with_zh(value) ? Language::Chinese : Language::English;
  return Language::English;
}

Language language_of_process() {
  return language_of_locale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

std::string say(Language language, std::string_view english) {
  if (language == Language::Chinese) {
    const auto found = chinese().find(english);
    if (found != chinese().end()) return std::string(found->second);
  }
  return std::string(english);
}

// say(English, "{} of {} items failed; they stay in {}", {"2", "10", "a.txt"}) gives "2 of 10
// items failed; they stay in a.txt". A place with no value left becomes empty, and extra values
// are ignored.
std::string say(Language language, std::string_view english, std::initializer_list<std::string> values) {
  std::string pattern = say(language, english), text;
  auto value = values.begin();
  size_t from = 0;
  // Only the pattern is searched, so a "{}" inside an inserted value is never expanded.
  for (size_t at; (at = pattern.find("{}", from)) != std::string::npos; from = at + 2) {
    text.append(pattern, from, at - from);
    if (value != values.end()) text += *value++;
  }
  return text + pattern.substr(from);
}

namespace {
// Levenshtein distance kept in a single row of b.size()+1 cells; "colect" against "collect" gives
// 1.
size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  std::iota(row.begin(), row.end(), size_t{0});
  for (size_t i = 1; i <= a.size(); ++i) {
    // `diagonal` holds the previous row's cell j-1 before it is overwritten.
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}
}  // namespace

std::string nearest_word(std::string_view typed, const std::vector<std::string>& choices) {
  std::string best;
  size_t best_distance = 0;
  for (const std::string& choice : choices) {
    const size_t d = edit_distance(typed, choice);
    // A slip: a couple of letters off, and never most of the word.
    if (d == 0 || d > 2 || d * 2 >= choice.size()) continue;
    // A strict less-than means that, of equally close choices, the first one listed wins. When
    // none qualifies, the result stays empty.
    if (best.empty() || d < best_distance) {
      best = choice;
      best_distance = d;
    }
  }
  return best;
}

}  // namespace kestrova::cli
