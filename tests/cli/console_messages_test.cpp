// What the console says when the words are wrong, and in which language.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ini_file.h"
#include "base/server_settings.h"
#include "cli/cli_app.h"
#include "cli/console_text.h"
#include "support/files.h"
#include "support/sim_home.h"

namespace kestrova {
namespace {

using cli::Language;

class ConsoleMessagesTest : public test::SimHomeTest {};

TEST(ConsoleLanguage, TheFirstLocaleVariableSetDecides) {
  struct Case {
    const char *lc_all, *lc_messages, *lang;
    Language expected;
  } cases[] = {
      {nullptr, nullptr, nullptr, Language::English},
      {nullptr, nullptr, "zh_CN.UTF-8", Language::Chinese},
      {nullptr, nullptr, "zh_TW", Language::Chinese},
      {nullptr, nullptr, "en_US.UTF-8", Language::English},
      {nullptr, nullptr, "C", Language::English},
      {"en_GB.UTF-8", nullptr, "zh_CN.UTF-8", Language::English},
      {"", "zh_CN.GBK", "en_US", Language::Chinese},
      {"zh_CN", "en_US", "en_US", Language::Chinese},
      {nullptr, "", "zh_HK", Language::Chinese},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lc_all ? c.lc_all : "-") + " " + (c.lc_messages ? c.lc_messages : "-") + " " +
                 (c.lang ? c.lang : "-"));
    EXPECT_EQ(cli::language_of_locale(c.lc_all, c.lc_messages, c.lang), c.expected);
  }
}

// Each usage error names what is wrong, in both languages, with the --json line when asked.
TEST_F(ConsoleMessagesTest, UsageErrorsNameTheWrongWord) {
  const std::string list = (home_ / "l.txt").string(), save = (home_ / "o.csv").string();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string english;
    std::string chinese;
    std::string json_command;
  } cases[] = {
      {"mistyped option hides no required one",
       {"generate", "--lst", list, "--save", save},
       "unknown option --lst; did you mean --list?",
       "未知选项 --lst；您是不是要用 --list？",
       "generate"},
      {"unknown option, nothing near",
       {"collect", "--frobnicate"},
       "unknown option --frobnicate\n",
       "未知选项 --frobnicate\n",
       "collect"},
      {"mistyped command",
       {"generat", "--list", list},
       "unknown command generat; did you mean generate?",
       "未知命令 generat；您是不是要用 generate？",
       ""},
      {"mistyped command, other",
       {"colect"},
       "unknown command colect; did you mean collect?",
       "未知命令 colect；您是不是要用 collect？",
       ""},
      {"unknown command, nothing near",
       {"frobnicate"},
       "unknown command frobnicate\n",
       "未知命令 frobnicate\n",
       ""},
      {"option at the end without its value",
       {"generate", "--list", list, "--save", save, "--kind"},
       "--kind needs a value (4|5)",
       "--kind 需要一个值（4|5）",
       "generate"},
      {"option followed by another option",
       {"generate", "--list", "--save", save},
       "--list needs a value (FILE)",
       "--list 需要一个值（FILE）",
       "generate"},
      {"required option missing",
       {"generate", "--list", list},
       "--save is required",
       "缺少 --save",
       "generate"},
      {"value out of range",
       {"generate", "--list", list, "--save", save, "--kind", "7"},
       "--kind must be 4 or 5, not 7",
       "--kind 必须是 4 或 5，不能是 7",
       "generate"},
      {"keys test with a pair not kept here",
       {"keys", "test", "7654321"},
       "no key pair 7654321",
       "没有密钥对 7654321",
       "keys"},
      {"bad mode",
       {"collect", "--mode", "mall", "http://a/", "--list", list},
       "--mode must be item, list or shop, not mall",
       "--mode 必须是 item、list 或 shop，不能是 mall",
       "collect"},
  };
  for (const Case& c : cases) {
    for (Language lang : {Language::English, Language::Chinese}) {
      SCOPED_TRACE(std::string(c.name) + (lang == Language::Chinese ? " (zh)" : ""));
      std::vector<std::string> args = c.args;
      args.insert(args.begin(), "--json");
      EXPECT_EQ(run(args, lang), 1);
      const std::string& says = lang == Language::Chinese ? c.chinese : c.english;
      EXPECT_NE(err_.str().find("kestrova-cli: " + says), std::string::npos) << err_.str();
      // One message, once.
      EXPECT_EQ(err_.str().find("kestrova-cli: ", 1), std::string::npos) << err_.str();
      const std::string json = c.json_command.empty()
                                   ? "{\"exit_code\":1}"
                                   : "{\"command\":\"" + c.json_command + "\",\"exit_code\":1}";
      EXPECT_EQ(last_out_line(), json);
    }
  }
}

TEST_F(ConsoleMessagesTest, StartUpErrorIsOneMessageWithoutACaption) {
  ASSERT_TRUE(ini_write(options_file_path(home_), "SERVER", "config_endpoint", "http://127.0.0.1:9"));
  test::write_bytes(home_ / "l.txt", "a||1||2||http://x/\r\n");
  for (Language lang : {Language::English, Language::Chinese}) {
    EXPECT_EQ(
        run({"generate", "--list", (home_ / "l.txt").string(), "--save", (home_ / "o.csv").string()}, lang),
        2);
    const std::string expected_reason = lang == Language::Chinese
                                            ? "kestrova-cli: 启动失败：http://127.0.0.1:9/logo.xml："
                                            : "kestrova-cli: start-up failed: http://127.0.0.1:9/logo.xml: ";
    EXPECT_EQ(err_.str().rfind("预定信息 加载失败，请重新启动--\n" + expected_reason, 0), 0u) << err_.str();
    const std::string& e = err_.str();
    EXPECT_EQ(e.find("预定信息"), e.rfind("预定信息")) << "printed once: " << e;
    EXPECT_EQ(e.find("提示"), std::string::npos) << e;
  }
}

// Every command's help: its own options, the global ones and two examples, in the user's language.
TEST_F(ConsoleMessagesTest, EveryHelpListsTheGlobalOptionsAndTwoExamples) {
  for (const char* command : {"collect", "generate", "settings"}) {
    for (Language lang : {Language::English, Language::Chinese}) {
      SCOPED_TRACE(std::string(command) + (lang == Language::Chinese ? " (zh)" : ""));
      ASSERT_EQ(run({command, "--help"}, lang), 0);
      const std::string& help = out_.str();
      for (const char* global : {"--home DIR", "--quiet", "--json", "--version", "--help"})
        EXPECT_NE(help.find(global), std::string::npos) << global;
      const size_t examples = help.find(lang == Language::Chinese ? "示例：" : "Examples:");
      ASSERT_NE(examples, std::string::npos);
      size_t count = 0;
      for (size_t at = help.find(std::string("  kestrova-cli "), examples); at != std::string::npos;
           at = help.find("  kestrova-cli ", at + 1))
        ++count;
      EXPECT_EQ(count, 2u);
      EXPECT_NE(help.find(std::string("kestrova-cli ") + command), std::string::npos);
      if (lang == Language::Chinese) {
        EXPECT_NE(help.find("用法"), std::string::npos);
        EXPECT_NE(help.find("退出码"), std::string::npos);
        EXPECT_EQ(help.find("Exit codes"), std::string::npos);
      }
    }
  }
  ASSERT_EQ(run({"generate", "--help"}, Language::Chinese), 0);
  EXPECT_NE(out_.str().find("淘宝助理"), std::string::npos);
}

TEST(ConsoleText, NearestWordTakesOnlySlips) {
  const std::vector<std::string> commands = {"collect", "generate", "settings"};
  struct Case {
    const char* typed;
    const char* expected;
  } cases[] = {{"generat", "generate"},
               {"gnerate", "generate"},
               {"setings", "settings"},
               {"colelct", "collect"},
               {"generate", ""},
               {"x", ""},
               {"list", ""},
               {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(cli::nearest_word(c.typed, commands), c.expected) << c.typed;
}

}  // namespace
}  // namespace kestrova
