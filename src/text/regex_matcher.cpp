/*
 * Wraps RE2 for two callers: RegexMatcher keeps a pattern and its last results in a shared State,
 * while PerlRegex holds only a compiled expression. Both build RE2 through make_regex and run
 * every search through for_each_match. That function walks the matches left to right over a
 * Subject, which first repairs malformed UTF-8. all_matches copies each match into owned strings,
 * and replace_matches with append_expanded splices replacements into a copy of the subject. A
 * rejected pattern becomes a null expression, and exceptions while matching are caught and turned
 * into empty or fallback results.
 */
#include "text/regex_matcher.h"

#include <re2/re2.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>

#include "text/codepage.h"
#include "text/escape.h"
#include "text/utf8.h"

namespace kestrova {
namespace {

bool is_hex(char c) { return hex_digit_value(c) >= 0; }

// The matcher's pattern dialect in RE2's terms: "\uXXXX" becomes "\x{XXXX}"; "\u" without four
// digits is a plain "u". RE2's own "." already refuses only a line feed.
std::string translate_pattern(std::string_view p) {
  std::string out;
  out.reserve(p.size() + 16);
  for (size_t i = 0; i < p.size(); ++i) {
    const char c = p[i];
    if (c == '\\' && i + 1 < p.size()) {
      const char n = p[i + 1];
      if (n == 'u') {
        if (i + 5 < p.size() && is_hex(p[i + 2]) && is_hex(p[i + 3]) && is_hex(p[i + 4]) &&
            is_hex(p[i + 5])) {
          out.append("\\x{").append(p.substr(i + 2, 4)).append("}");
          i += 5;
        } else {
          out.push_back('u');
          i += 1;
        }
        continue;
      }
      out.push_back(c);
      out.push_back(n);
      ++i;
      continue;
    }
    out.push_back(c);
  }
  return out;
}

// Big pages build big automata; past this RE2 falls back to its slower but still linear engine.
constexpr int64_t kAutomatonMemory = 64 << 20;

std::shared_ptr<const RE2> make_regex(const std::string& pattern, bool ignore_case,
                                      bool dot_matches_line_feed, bool multiline) {
  RE2::Options options;
  options.set_encoding(RE2::Options::EncodingUTF8);
  // Errors are reported through ok() below rather than logged. The try turns an exception during
  // construction into the same null result.
  options.set_log_errors(false);
  options.set_case_sensitive(!ignore_case);
  options.set_dot_nl(dot_matches_line_feed);
  options.set_max_mem(kAutomatonMemory);
  try {
    auto re = std::make_shared<const RE2>(multiline ? "(?m)" + pattern : pattern, options);
    if (!re->ok()) return nullptr;
    return re;
  } catch (const std::exception&) {
    return nullptr;
  }
}

// One match: each group's text, or nullopt for a group that took no part.
using Groups = std::vector<std::optional<std::string_view>>;

// The subject as valid UTF-8: malformed sequences become "?" before matching, so every match can
// be cut on character boundaries.
struct Subject {
  std::string repaired;
  std::string_view text;
  explicit Subject(std::string_view t) : text(t) {
    if (!is_valid_utf8(t)) {
      repaired = sanitize_utf8(t);
      text = repaired;
    }
  }
  // `text` may point into `repaired`, which is why copying is deleted: a copy would keep a view
  // into the other object's string.
  Subject(const Subject&) = delete;
  Subject& operator=(const Subject&) = delete;
};

// Calls `found(groups)` for each leftmost-first match from left to right, non-overlapping (an empty
// match steps one character on), the first only unless `global`.
template <typename Found>
void for_each_match(const RE2& re, std::string_view text, bool global, Found&& found) {
  const int n = 1 + re.NumberOfCapturingGroups();
  std::vector<re2::StringPiece> pieces(static_cast<size_t>(n));
  Groups groups(static_cast<size_t>(n));
  const re2::StringPiece all(text.data(), text.size());
  size_t pos = 0;
  while (pos <= text.size()) {
    if (!re.Match(all, pos, text.size(), RE2::UNANCHORED, pieces.data(), n)) break;
    for (size_t g = 0; g < groups.size(); ++g) {
      // A null data pointer marks a group that took no part, which is how nullopt differs from an
      // empty capture.
      if (pieces[g].data() == nullptr) {
        groups[g].reset();
      } else {
        groups[g] = std::string_view(pieces[g].data(), pieces[g].size());
      }
    }
    found(groups);
    if (!global) break;
    const size_t start = static_cast<size_t>(pieces[0].data() - text.data());
    const size_t end = start + pieces[0].size();
    // An empty match must move on, or the loop would find it again forever. With "x*" on "ab" the
    // matches are empty at 0, 1 and 2: the step goes through utf8_next, and at the end of the text
    // the loop stops.
    if (end > start) {
      pos = end;
    } else if (end < text.size()) {
      pos = utf8_next(text, end);
    } else {
      break;
    }
  }
}

std::vector<RegexMatch> all_matches(const RE2& re, std::string_view text, bool global) {
  std::vector<RegexMatch> out;
  try {
    const Subject s(text);
    for_each_match(re, s.text, global, [&](const Groups& g) {
      RegexMatch m;
      // Group 0 always holds the match, so it is read without a check. The other groups map
      // nullopt to an empty string.
      m.text = std::string(*g[0]);
      m.groups.reserve(g.size() - 1);
      for (size_t k = 1; k < g.size(); ++k) m.groups.push_back(g[k] ? std::string(*g[k]) : std::string());
      out.push_back(std::move(m));
    });
  } catch (const std::exception&) {
    out.clear();  // out of memory: no half result
  }
  return out;
}

// Expands "$$", "$&", "$`", "$'" and "$n" / "$nn" / "${n}" group references; anything else is
// taken as it stands (a backslash too).
void append_expanded(std::string& out, std::string_view repl, const Groups& m, std::string_view subject) {
  const size_t groups = m.size() - 1;
  const auto group = [&](size_t g) {
    if (m[g]) out.append(*m[g]);
  };
  // `m[0]` points into `subject` itself, so the pointer difference gives the match's byte offset,
  // which "$`" and "$'" use.
  const size_t match_start = static_cast<size_t>(m[0]->data() - subject.data());
  const size_t match_end = match_start + m[0]->size();
  for (size_t i = 0; i < repl.size(); ++i) {
    const char c = repl[i];
    if (c != '$' || i + 1 == repl.size()) {
      out.push_back(c);
      continue;
    }
    const char n = repl[i + 1];
    if (n == '$') {
      out.push_back('$');
      ++i;
    } else if (n == '&') {
      group(0);
      ++i;
    } else if (n == '`') {
      out.append(subject.substr(0, match_start));
      ++i;
    } else if (n == '\'') {
      out.append(subject.substr(match_end));
      ++i;
    } else if (n >= '0' && n <= '9') {
      const size_t one = static_cast<size_t>(n - '0');
      // Two digits win only when they name an existing group: with three groups, "$12" is group 1
      // followed by a literal "2".
      if (i + 2 < repl.size() && repl[i + 2] >= '0' && repl[i + 2] <= '9') {
        const size_t two = one * 10 + static_cast<size_t>(repl[i + 2] - '0');
        if (two >= 1 && two <= groups) {
          group(two);
          i += 2;
          continue;
        }
      }
      if (one >= 1 && one <= groups) {
        group(one);
        ++i;
      } else {
        // "$0", or a number past the group count, keeps the "$", and the digit is copied on the
        // next pass, so "$0" stays as written.
        out.push_back('$');
      }
    } else if (n == '{') {
      const size_t close = repl.find('}', i + 2);
      size_t g = 0;
      // The braces must hold one to three digits: `close - i <= 5` allows "${123}" but not
      // "${1234}". Unlike the bare form, "${0}" names the whole match.
      bool digits = close != std::string_view::npos && close > i + 2 && close - i <= 5;
      for (size_t k = i + 2; digits && k < close; ++k) {
        if (repl[k] < '0' || repl[k] > '9') {
          digits = false;
        } else {
          g = g * 10 + static_cast<size_t>(repl[k] - '0');
        }
      }
      if (digits && g <= groups) {
        group(g);
        i = close;
      } else {
        out.push_back('$');
      }
    } else {
      out.push_back('$');
    }
  }
}

// Replaces the matches (all, or the first only); nullopt when memory ran out.
std::optional<std::string> replace_matches(const RE2& re, std::string_view text, std::string_view replacement,
                                           bool literal, bool global) {
  try {
    const Subject s(text);
    std::string out;
    out.reserve(s.text.size());
    size_t done = 0;
    for_each_match(re, s.text, global, [&](const Groups& g) {
      const size_t start = static_cast<size_t>(g[0]->data() - s.text.data());
      // `done` is the end of the previous match, so the gap before each match is copied first. All
      // copied text comes from s.text, so malformed UTF-8 anywhere in the subject comes back
      // repaired.
      out.append(s.text.substr(done, start - done));
      if (literal) {
        out.append(replacement);
      } else {
        append_expanded(out, replacement, g, s.text);
      }
      done = start + g[0]->size();
    });
    out.append(s.text.substr(done));
    return out;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

// ---- RegexMatcher --------------------------------------------------------------------------

struct RegexMatcher::State {
  std::string pattern;
  std::shared_ptr<const RE2> regex;  // null when the pattern was rejected
  bool global = true;
  std::shared_ptr<const std::vector<RegexMatch>> matches;
};

RegexMatcher::RegexMatcher() = default;
RegexMatcher::~RegexMatcher() = default;
RegexMatcher::RegexMatcher(const RegexMatcher&) = default;
RegexMatcher& RegexMatcher::operator=(const RegexMatcher&) = default;

int RegexMatcher::compile(std::string_view pattern, bool ignore_case, bool multiline, bool global) {
  // Each compile builds a fresh State, so earlier copies of this matcher keep their old pattern
  // and results.
  auto state = std::make_shared<State>();
  state->pattern = std::string(pattern);
  state->global = global;
  // The pattern is stored as given for pattern(); only RE2 sees the translated form, with "."
  // never matching a line feed.
  state->regex = make_regex(translate_pattern(pattern), ignore_case, false, multiline);
  // A rejected pattern still "compiles": the failure shows when the matcher is used, where callers look.
  state_ = std::move(state);
  count_ = 0;
  return 1;
}

std::string RegexMatcher::pattern() const { return state_ ? state_->pattern : std::string(); }

std::string RegexMatcher::replace(std::string_view text, std::string_view replacement) const {
  if (!state_ || !state_->regex) return {};
  // Here a rejected pattern and running out of memory both give an empty string, unlike
  // PerlRegex::replace_all, which hands the text back.
  return replace_matches(*state_->regex, text, replacement, false, state_->global).value_or(std::string());
}

int RegexMatcher::execute(std::string_view text) {
  if (!state_) return 0;
  // A new state keeps copies made earlier on their own collection.
  auto state = std::make_shared<State>(*state_);
  state->matches.reset();
  count_ = 0;
  if (state->regex) {
    auto found = all_matches(*state->regex, text, state->global);
    count_ = static_cast<int>(found.size());
    state->matches = std::make_shared<const std::vector<RegexMatch>>(std::move(found));
  }
  state_ = std::move(state);
  return count_;
}

int RegexMatcher::match_count() const { return count_; }

std::string RegexMatcher::match_text(int i) const {
  // `i` is 1-based: match_text(1) is the first match, and 0 or a number past match_count() gives
  // "".
  if (!state_ || !state_->matches || i < 1 || static_cast<size_t>(i) > state_->matches->size()) return {};
  return (*state_->matches)[static_cast<size_t>(i - 1)].text;
}

std::string RegexMatcher::submatch_text(int i, int j) const {
  if (!state_ || !state_->matches || i < 1 || static_cast<size_t>(i) > state_->matches->size()) return {};
  const auto& groups = (*state_->matches)[static_cast<size_t>(i - 1)].groups;
  if (j < 1 || static_cast<size_t>(j) > groups.size()) return {};
  return groups[static_cast<size_t>(j - 1)];
}

int RegexMatcher::submatch_count() const {
  // The group count comes from the first match, so a pattern with groups still reports 0 until
  // execute has found something.
  if (count_ == 0 || !state_ || !state_->matches || state_->matches->empty()) return 0;
  return static_cast<int>(state_->matches->front().groups.size());
}

// ---- PerlRegex -----------------------------------------------------------------------------

struct PerlRegex::Impl {
  std::shared_ptr<const RE2> regex;
};

// Case ignored, "." matching line breaks, "^" and "$" at every line.
PerlRegex::PerlRegex(std::string_view pattern) : impl_(std::make_unique<Impl>()) {
  impl_->regex = make_regex(std::string(pattern), true, true, true);
}

PerlRegex::~PerlRegex() = default;
PerlRegex::PerlRegex(PerlRegex&&) noexcept = default;
PerlRegex& PerlRegex::operator=(PerlRegex&&) noexcept = default;

// impl_ is null in an object that was moved from, and such an object reports not ok.
bool PerlRegex::ok() const { return impl_ && impl_->regex != nullptr; }

std::vector<RegexMatch> PerlRegex::find_all(std::string_view text) const {
  if (!ok()) return {};
  return all_matches(*impl_->regex, text, true);
}

size_t PerlRegex::for_each_match(std::string_view text, const GroupsFound& found) const {
  if (!ok()) return 0;
  size_t count = 0;
  try {
    const Subject s(text);
    std::vector<std::string_view> views;
    // The call is qualified so that it reaches the file's template rather than this member of the
    // same name. `views` is refilled for each match rather than rebuilt.
    kestrova::for_each_match(*impl_->regex, s.text, true, [&](const Groups& g) {
      views.assign(g.size() - 1, std::string_view());
      for (size_t k = 1; k < g.size(); ++k) {
        if (g[k]) views[k - 1] = *g[k];
      }
      found(views);
      ++count;
    });
  } catch (const std::exception&) {
    return 0;
  }
  return count;
}

std::string PerlRegex::replace_all(std::string_view text, std::string_view replacement, bool literal) const {
  if (!ok()) return std::string(text);
  // When memory runs out half way, the text stays as it was rather than being lost.
  return replace_matches(*impl_->regex, text, replacement, literal, true).value_or(std::string(text));
}

}  // namespace kestrova
