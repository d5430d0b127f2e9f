// kestrova-cli keys: the key pairs kept on this computer. The secret is read from standard input,
// never from the command line (where other users could see it), and never printed.
#include <algorithm>
#include <iostream>
#include <istream>
#include <ostream>
#include <string>

#include "base/server_settings.h"
#include "cli/commands.h"
#include "cli/console_shell.h"
#include "settings/key_test.h"
#include "settings/local_keys.h"
#include "text/slicing.h"

namespace kestrova::cli::detail {
namespace {

// keys test: one signed request per pair; 0 when every pair is accepted, 4 when the gateway
// refused one or gave no verdict, 2 when it answered none of them.
int test_pairs(const ApiKeyPool& pool, const std::filesystem::path& home, std::ostream& out,
               std::ostream& err, const Environment& env, Language lang) {
  // The server settings are loaded once and used for every pair tested in this call.
  const ServerSettings server = load_server(home, err, lang);
  // The answered count includes accepted, rejected and no-verdict results; a NoAnswer result
  // counts toward neither.
  int accepted = 0, answered = 0;
  for (const ApiKeyPair& pair : pool) {
    // The interrupt flag is checked before each pair, so a stop between pairs ends the loop with
    // the interrupted code.
    if (env.interrupted && env.interrupted->load()) return kExitInterrupted;
    const KeyTestResult r = test_key_pair(pair, server, env.interrupted);
    // The reason comes from the gateway's answer and is escaped before it reaches the console.
    const std::string reason = escape_for_console(r.reason);
    switch (r.verdict) {
      case KeyTestVerdict::Accepted:
        ++accepted;
        ++answered;
        out << pair.appkey << "  " << say(lang, "accepted") << '\n';
        break;
      case KeyTestVerdict::Rejected:
        ++answered;
        out << pair.appkey << "  " << say(lang, "rejected: {}", {reason}) << '\n';
        break;
      case KeyTestVerdict::NoVerdict:
        ++answered;
        out << pair.appkey << "  " << say(lang, "no verdict: {}", {reason}) << '\n';
        break;
      case KeyTestVerdict::NoAnswer:
        // A NoAnswer result whose reason is "interrupted" ends the whole command instead of moving
        // on to the next pair.
        if (r.reason == "interrupted") return kExitInterrupted;
        out << pair.appkey << "  " << say(lang, "no answer: {}", {reason}) << '\n';
        break;
    }
  }
  const int tested = static_cast<int>(pool.size());
  // For example, 3 pairs with 2 accepted and 1 unanswered give answered 2, so the partial code
  // applies; 3 unanswered pairs give the startup code.
  if (accepted == tested) return kExitDone;
  if (answered == 0)
    return fail(err,
                say(lang, "the gateway {} did not answer", {escape_for_console(server.api_gateway_host)}),
                kExitStartup);
  return fail(err,
              say(lang, "{} of {} key pairs not accepted",
                  {std::to_string(tested - accepted), std::to_string(tested)}),
              kExitPartial);
}

}  // namespace

int keys(const Args& args, std::ostream& out, std::ostream& err, const Environment& env, Summary&) {
  const KeysArgs& a = args.keys;
  const Language lang = args.common.language;
  // The extra argument is true only for add and remove, the two actions that write the keys file.
  const std::filesystem::path home = home_folder(args, env, a.action == "add" || a.action == "remove");
  const std::filesystem::path file = local_keys_path(home);
  bool foreign = false;
  // Keys marked as foreign only produce a warning; the pool is still used as it was read.
  ApiKeyPool pool = read_local_keys(file, &foreign);
  if (foreign) err << kProgram << ": " << foreign_keys_text(lang, file) << '\n';
  // The named pair is the first one whose appkey matches exactly; for list, and for test without
  // an APPKEY, it goes unused.
  const auto named =
      std::find_if(pool.begin(), pool.end(), [&a](const ApiKeyPair& p) { return p.appkey == a.appkey; });
  if (a.action == "list") {
    for (const ApiKeyPair& pair : pool) out << pair.appkey << '\n';
    return kExitDone;
  }
  if (a.action == "test") {
    if (!a.appkey.empty()) {
      if (named == pool.end()) return fail(err, say(lang, "no key pair {}", {a.appkey}));
      // A named test builds a one-pair pool, so the counts and exit codes work the same as for a
      // full test.
      return test_pairs({*named}, home, out, err, env, lang);
    }
    if (pool.empty())
      return fail(err,
                  say(lang,
                      "no key pairs kept here; add one with\n"
                      "  kestrova-cli keys add APPKEY    (then type the secret and press Enter)"),
                  kExitStartup);
    return test_pairs(pool, home, out, err, env, lang);
  }
  // Add and remove need an APPKEY with no blank, tab or line break in it.
  if (a.appkey.empty() || a.appkey.find_first_of(" \t\r\n") != std::string::npos)
    return fail(err, say(lang, "keys {} needs an APPKEY", {a.action}));
  if (a.action == "remove") {
    if (named == pool.end()) return fail(err, say(lang, "no key pair {}", {a.appkey}));
    pool.erase(named);
  } else {
    // Input from the environment is used when it is set, otherwise standard input; only the first
    // line is read, and it is trimmed of blanks.
    std::istream& in = env.input ? *env.input : std::cin;
    std::string secret;
    std::getline(in, secret);
    secret = trim_blanks(secret);
    if (secret.empty() || secret.find('\t') != std::string::npos)
      return fail(err, say(lang, "keys add reads the secret from standard input; none was given"));
    // Adding an appkey that already exists replaces its secret, so the pool never holds that
    // appkey twice.
    if (named != pool.end())
      named->appsecret = secret;
    else
      pool.push_back({a.appkey, secret});
  }
  std::string error;
  // The whole pool is written back, and on success the file's path is printed.
  if (!write_local_keys(file, pool, error))
    return fail(err, say(lang, "cannot write {}: {}", {file.string(), error}), kExitNotWritten);
  out << file.string() << '\n';
  return kExitDone;
}

}  // namespace kestrova::cli::detail
