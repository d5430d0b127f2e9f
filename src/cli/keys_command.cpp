// kestrova-cli keys: the key pairs kept on this computer. The secret is read from standard input,
// never from the command line (where other users could see it), and never printed.
#include <algorithm>
#include <iostream>
#include <istream>
#include <ostream>
#include <string>

#include "cli/commands.h"
#include "settings/local_keys.h"
#include "text/slicing.h"

namespace kestrova::cli::detail {

int keys(const Args& args, std::ostream& out, std::ostream& err, const Environment& env, Summary&) {
  const KeysArgs& a = args.keys;
  const Language lang = args.common.language;
  const std::filesystem::path home = home_folder(args, env, a.action != "list");
  const std::filesystem::path file = local_keys_path(home);
  ApiKeyPool pool = read_local_keys(file);
  const auto named =
      std::find_if(pool.begin(), pool.end(), [&a](const ApiKeyPair& p) { return p.appkey == a.appkey; });
  if (a.action == "list") {
    for (const ApiKeyPair& pair : pool) out << pair.appkey << '\n';
    return kExitDone;
  }
  if (a.appkey.empty() || a.appkey.find_first_of(" \t\r\n") != std::string::npos)
    return fail(err, say(lang, "keys {} needs an APPKEY", {a.action}));
  if (a.action == "remove") {
    if (named == pool.end()) return fail(err, say(lang, "no key pair {}", {a.appkey}));
    pool.erase(named);
  } else {
    std::istream& in = env.input ? *env.input : std::cin;
    std::string secret;
    std::getline(in, secret);
    secret = trim_blanks(secret);
    if (secret.empty() || secret.find('\t') != std::string::npos)
      return fail(err, say(lang, "keys add reads the secret from standard input; none was given"));
    if (named != pool.end())
      named->appsecret = secret;
    else
      pool.push_back({a.appkey, secret});
  }
  std::string error;
  if (!write_local_keys(file, pool, error))
    return fail(err, say(lang, "cannot write {}: {}", {file.string(), error}), kExitNotWritten);
  out << file.string() << '\n';
  return kExitDone;
}

}  // namespace kestrova::cli::detail
