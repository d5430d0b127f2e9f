// The key-pair dialog (the first run without any pair, and 添加 on the 配置 page) and the 配置
// page's list of the pairs kept on this computer. A secret is never shown, logged or put in a status.
#include <algorithm>
#include <system_error>

#include "base/ini_file.h"
#include "base/server_settings.h"
#include "net/address_parts.h"
#include "settings/local_keys.h"
#include "text/slicing.h"
#include "window_logic/window_controller.h"
#include "window_logic/window_shell.h"

namespace kestrova::window_logic {
namespace {

struct SetupFields {
  std::string endpoint;  // checked and completed ("http://" before a bare host)
  ApiKeyPair pair;       // both empty when no pair was entered
  std::string problem;   // what to fix first; "" when the fields can be used
};

// All three inputs are trimmed. The address is checked first: a malformed one returns at once with
// `pair` already filled. An empty pair is accepted only beside an address. A key may not contain a
// space, tab or line break; a secret may contain spaces. Example: an empty address, key "abc" and
// an empty secret ask for the secret.
SetupFields read_fields(const SetupInput& in, SetupKind kind) {
  SetupFields f;
  const std::string endpoint = trim_blanks(in.config_endpoint);
  f.pair = {trim_blanks(in.appkey), trim_blanks(in.appsecret)};
  if (!endpoint.empty()) {
    const auto address = web_address(endpoint);
    // An empty optional means web_address rejected the text. Otherwise its returned form is what
    // gets saved.
    if (!address) {
      f.problem = "配置地址不正确：请填写以 http:// 或 https:// 开头的网址";
      return f;
    }
    f.endpoint = *address;
  }
  const ApiKeyPair& p = f.pair;
  if (p.appkey.empty() && p.appsecret.empty()) {
    if (f.endpoint.empty())
      f.problem =
          kind == SetupKind::FirstRun ? "请填写配置地址，或填写 App Key 和密钥" : "请填写 App Key 和密钥";
  } else if (p.appkey.empty()) {
    f.problem = "请填写 App Key";
  } else if (p.appsecret.empty()) {
    f.problem = "请填写密钥（App Secret）";
  } else if (p.appkey.find_first_of(" \t\r\n") != std::string::npos) {
    f.problem = "App Key 不能含有空格";
  } else if (p.appsecret.find_first_of("\t\r\n") != std::string::npos) {
    f.problem = "密钥不能含有制表符或换行";
  }
  return f;
}

// Only the App Keys are collected, so secrets never reach the view.
std::vector<std::string> appkeys_of(const ApiKeyPool& pool) {
  std::vector<std::string> keys;
  for (const ApiKeyPair& p : pool) keys.push_back(p.appkey);
  return keys;
}

// The char8_t text is copied byte for byte into a std::string, so non-ASCII folder names stay
// UTF-8.
std::string utf8_of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

std::string setup_intro(SetupKind kind, const std::filesystem::path& options_folder) {
  // lexically_normal turns "a/./b/../c" into "a/c" without touching the disk.
  const std::string where = utf8_of(options_folder.lexically_normal());
  if (kind == SetupKind::FirstRun)
    return "没有取得开放平台的密钥。请填写配置地址（程序从那里取得密钥），或填写您自己的 App Key 和密钥"
           "（App Secret）。二者保存在 " +
           where + "；密钥只保存在本机，不会显示或写入记录。";
  return "填写开放平台的 App Key 和密钥（App Secret）。密钥保存在 " + where +
         "，只保存在本机，不会显示或写入记录。";
}

bool WindowController::run_setup(SetupKind kind) {
  const std::string intro = setup_intro(kind, options_file_path(context_.program_folder).parent_path());
  // The dialog is asked again after each problem, test or failed save. It ends only on Cancel
  // (false) or after a save that succeeded (true).
  for (;;) {
    const SetupInput in = view_.ask_setup(kind, intro);
    if (in.action == SetupAction::Cancel) {
      view_.close_setup();
      return false;
    }
    const SetupFields f = read_fields(in, kind);
    if (!f.problem.empty()) {
      view_.show_setup_status(f.problem, false);
      continue;
    }
    // Testing never saves anything, and the dialog stays open for another action.
    if (in.action == SetupAction::Test) {
      bool good = true;
      const std::string status = test_setup(f.endpoint, f.pair, good);
      view_.show_setup_status(status, good);
      continue;
    }
    // Saving comes first, so the fetch below reads the new address from context_.server.
    if (const std::string error = save_setup(f.endpoint, f.pair); !error.empty()) {
      view_.show_setup_status(error, false);
      continue;
    }
    // Only the first run fills the key pool. Adding a pair leaves the running pool as it is.
    if (kind == SetupKind::FirstRun) {
      // The pool as start-up makes it: the new address's pairs, else the ones kept here. An
      // address left as it was has just given none.
      ApiKeyPool keys;
      std::string reason;
      if (!f.endpoint.empty()) {
        view_.show_setup_status("已保存，正在加载密钥……", true);
        view_.run_while_painting([&] { keys = fetch_key_pool(context_.server, &shell_, &reason); });
      }
      if (keys.empty()) keys = read_local_keys(local_keys_path(context_.program_folder));
      // Whatever was saved stays on disk; the dialog stays open so another address or pair can be
      // tried.
      if (keys.empty()) {
        view_.show_setup_status("已保存，但配置地址没有给出密钥（" + reason + "）", false);
        continue;
      }
      context_.keys = std::move(keys);
    }
    view_.close_setup();
    return true;
  }
}

std::string WindowController::test_setup(const std::string& endpoint, const ApiKeyPair& pair, bool& good) {
  view_.show_setup_status("正在测试，请稍候……", true);
  std::string status;
  // The address is tried on a copy of the server settings, so a test changes nothing that is kept.
  if (!endpoint.empty()) {
    ServerSettings server = context_.server;
    server.config_endpoint = endpoint;
    ApiKeyPool keys;
    std::string reason;
    // `good` is never set back to true here; a failure from either test keeps it false.
    view_.run_while_painting([&] { keys = fetch_key_pool(server, nullptr, &reason); });
    if (keys.empty()) {
      good = false;
      status = "配置地址不可用：" + reason;
    } else {
      status = "配置地址可用：取得 " + std::to_string(keys.size()) + " 对密钥";
    }
  }
  if (!pair.appkey.empty()) {
    KeyCheck check;
    view_.run_while_painting(
        [&] { check = key_checker_ ? key_checker_(pair) : check_key_pair(context_.server, pair); });
    // With both tests run, their results go on separate lines.
    if (!status.empty()) status += "\n";
    if (check.accepted) {
      status += "密钥可用：网关接受了 App Key " + pair.appkey;
    } else {
      good = false;
      status += "密钥不可用：" + check.reason;
    }
  }
  return status;
}

std::string WindowController::save_setup(const std::string& endpoint, const ApiKeyPair& pair) {
  if (!endpoint.empty()) {
    const std::filesystem::path file = options_file_path(context_.program_folder);
    std::error_code ec;
    // A failure to create the folder is ignored here and shows up as the ini_write failure below.
    std::filesystem::create_directories(file.parent_path(), ec);
    if (!ini_write(file, "SERVER", "config_endpoint", endpoint)) return "无法写入文件：" + file.string();
    // The address reaches context_.server only after it has been written to the file.
    context_.server.config_endpoint = endpoint;
  }
  if (!pair.appkey.empty()) {
    const std::filesystem::path file = local_keys_path(context_.program_folder);
    ApiKeyPool pool = read_local_keys(file);
    const auto same =
        std::find_if(pool.begin(), pool.end(), [&](const ApiKeyPair& p) { return p.appkey == pair.appkey; });
    // An App Key already kept gets the new secret instead of a second entry, so keys stay unique
    // in the file.
    if (same != pool.end())
      same->appsecret = pair.appsecret;
    else
      pool.push_back(pair);
    std::string error;
    // A failure here still leaves an address saved above in place.
    if (!write_local_keys(file, pool, error)) return "无法保存密钥：" + file.string() + "：" + error;
  }
  return "";
}

void WindowController::show_local_keys() {
  bool foreign = false;
  // read_local_keys sets `foreign`, and a note is then logged beside the list.
  view_.show_local_keys(appkeys_of(read_local_keys(local_keys_path(context_.program_folder), &foreign)));
  if (foreign) view_.append_log(std::string("  ") + kForeignKeysMessage + "\r\n");
}

void WindowController::add_local_key() {
  if (!run_setup(SetupKind::AddPair)) return;
  show_local_keys();
  // The key pool is made once at start-up; a run already under way must not change keys midway.
  view_.show_message("提示", "密钥已保存，重新启动程序后使用。");
}

void WindowController::remove_local_key() {
  const std::string appkey = view_.selected_local_key();
  if (appkey.empty()) {
    view_.show_message("提示", "请先在列表中选择要删除的 App Key");
    return;
  }
  if (!view_.ask_yes_no("提示", "确定删除 App Key " + appkey + " 吗？")) return;
  const std::filesystem::path file = local_keys_path(context_.program_folder);
  ApiKeyPool pool = read_local_keys(file);
  // Removing a key that is already gone still rewrites the file with the remaining pairs.
  std::erase_if(pool, [&](const ApiKeyPair& p) { return p.appkey == appkey; });
  std::string error;
  if (!write_local_keys(file, pool, error))
    view_.show_message("提示", "无法保存密钥：" + file.string() + "：" + error);
  // The list is reread from the file even after a failed write, so it shows what is actually kept.
  show_local_keys();
}

}  // namespace kestrova::window_logic
