#include "text/regex_matcher.h"

#include <boost/regex/icu.hpp>
#include <cstddef>
#include <exception>
#include <iterator>
#include <optional>
#include <stdexcept>

#include "text/codepage.h"
#include "text/escape.h"
#include "text/utf8.h"

namespace kestrova {
namespace {

namespace rc = boost::regex_constants;

bool is_hex(char c) { return hex_digit_value(c) >= 0; }

// The matcher's pattern dialect in Boost's terms: "\uXXXX" becomes "\x{XXXX}" and "." outside
// a character class matches anything but a line feed (Boost's own "." would also refuse "\r").
std::string translate_pattern(std::string_view p) {
  std::string out;
  out.reserve(p.size() + 16);
  bool in_class = false;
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
          out.push_back('u');  // "\u" without four digits is a plain "u"; Boost would read a class
          i += 1;
        }
        continue;
      }
      out.push_back(c);
      out.push_back(n);
      ++i;
      continue;
    }
    if (in_class) {
      if (c == ']') in_class = false;
      out.push_back(c);
      continue;
    }
    if (c == '[') {
      in_class = true;
      out.push_back(c);
      // A "]" right behind "[" or "[^" is a literal member, not the end of the class.
      if (i + 1 < p.size() && p[i + 1] == '^') out.push_back(p[++i]);
      if (i + 1 < p.size() && p[i + 1] == ']') out.push_back(p[++i]);
      continue;
    }
    if (c == '.') {
      out.append("[^\\n]");
      continue;
    }
    out.push_back(c);
  }
  return out;
}

std::optional<boost::u32regex> make_regex(const std::string& pattern, rc::syntax_option_type flags) {
  try {
    return boost::make_u32regex(pattern.begin(), pattern.end(), flags);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Boost bounds a search by about N * S^2 steps (N the text's length, S the pattern's size): for a
// lazy pattern over hostile text (many openings, no closing) that is minutes of work before it
// gives up. So every read of the subject is counted, and past kReadsPerPoint reads per code point
// the search gives up the way Boost does. Real pages and descriptions read each point a handful
// of times.
constexpr size_t kReadsPerPoint = 256;
constexpr size_t kMinimumReads = 1u << 20;

struct ReadLimitReached : std::runtime_error {
  ReadLimitReached() : std::runtime_error("regex read limit reached") {}
};

// A pointer into the subject's code points that counts its reads against the subject's budget.
class CountedPoint {
 public:
  using iterator_category = std::random_access_iterator_tag;
  using value_type = UChar32;
  using difference_type = std::ptrdiff_t;
  using pointer = const UChar32*;
  using reference = const UChar32&;

  CountedPoint() = default;
  CountedPoint(const UChar32* p, size_t* reads_left) : p_(p), reads_left_(reads_left) {}
  const UChar32* base() const { return p_; }

  reference operator*() const {
    if (*reads_left_ == 0) throw ReadLimitReached();
    --*reads_left_;
    return *p_;
  }
  reference operator[](difference_type n) const { return *(*this + n); }
  CountedPoint& operator++() {
    ++p_;
    return *this;
  }
  CountedPoint operator++(int) {
    CountedPoint old = *this;
    ++p_;
    return old;
  }
  CountedPoint& operator--() {
    --p_;
    return *this;
  }
  CountedPoint operator--(int) {
    CountedPoint old = *this;
    --p_;
    return old;
  }
  CountedPoint& operator+=(difference_type n) {
    p_ += n;
    return *this;
  }
  CountedPoint& operator-=(difference_type n) {
    p_ -= n;
    return *this;
  }
  friend CountedPoint operator+(CountedPoint a, difference_type n) { return a += n; }
  friend CountedPoint operator+(difference_type n, CountedPoint a) { return a += n; }
  friend CountedPoint operator-(CountedPoint a, difference_type n) { return a -= n; }
  friend difference_type operator-(const CountedPoint& a, const CountedPoint& b) { return a.p_ - b.p_; }
  friend bool operator==(const CountedPoint& a, const CountedPoint& b) { return a.p_ == b.p_; }
  friend bool operator!=(const CountedPoint& a, const CountedPoint& b) { return a.p_ != b.p_; }
  friend bool operator<(const CountedPoint& a, const CountedPoint& b) { return a.p_ < b.p_; }
  friend bool operator>(const CountedPoint& a, const CountedPoint& b) { return a.p_ > b.p_; }
  friend bool operator<=(const CountedPoint& a, const CountedPoint& b) { return a.p_ <= b.p_; }
  friend bool operator>=(const CountedPoint& a, const CountedPoint& b) { return a.p_ >= b.p_; }

 private:
  const UChar32* p_ = nullptr;
  size_t* reads_left_ = nullptr;
};

// The subject as code points. Boost bounds a match's work by the text's length only for
// random-access input; over a UTF-8 adaptor it allows 10^8 steps, seconds per runaway
// pattern, so the text is decoded once and matched as UTF-32.
struct Subject {
  std::string repaired;           // the text with malformed UTF-8 replaced, when needed
  std::string_view utf8;          // the text matches are cut from
  std::vector<UChar32> points;    // its code points
  std::vector<size_t> offset;     // byte offset of each code point, plus the end
  mutable size_t reads_left = 0;  // the search's budget (see CountedPoint)

  explicit Subject(std::string_view text) {
    if (!is_valid_utf8(text)) {
      repaired = sanitize_utf8(text);
      text = repaired;
    }
    utf8 = text;
    points.reserve(text.size());
    offset.reserve(text.size() + 1);
    for (size_t i = 0; i < text.size();) {
      const Utf8Char c = utf8_decode(text, i);
      points.push_back(static_cast<UChar32>(c.code_point));
      offset.push_back(i);
      i += c.length;
    }
    offset.push_back(text.size());
    reads_left = kMinimumReads + kReadsPerPoint * points.size();
  }
  Subject(const Subject&) = delete;
  Subject& operator=(const Subject&) = delete;
  CountedPoint begin() const { return CountedPoint(points.data(), &reads_left); }
  CountedPoint end() const { return CountedPoint(points.data() + points.size(), &reads_left); }
  size_t byte_at(const CountedPoint& p) const {
    return offset[static_cast<size_t>(p.base() - points.data())];
  }
  std::string_view cut(const CountedPoint& from, const CountedPoint& to) const {
    const size_t a = byte_at(from);
    return utf8.substr(a, byte_at(to) - a);
  }
};

using Iterator = boost::u32regex_iterator<CountedPoint>;
using Match = boost::match_results<CountedPoint>;

RegexMatch to_regex_match(const Subject& s, const Match& m) {
  RegexMatch r;
  r.text = std::string(s.cut(m[0].first, m[0].second));
  for (size_t g = 1; g < m.size(); ++g) {
    r.groups.push_back(m[g].matched ? std::string(s.cut(m[g].first, m[g].second)) : std::string());
  }
  return r;
}

// Every match, or nullopt when Boost gave up (complexity limit, memory).
std::optional<std::vector<RegexMatch>> all_matches(const boost::u32regex& re, std::string_view text,
                                                   bool global) {
  std::vector<RegexMatch> found;
  try {
    const Subject s(text);
    for (Iterator it(s.begin(), s.end(), re), end; it != end; ++it) {
      found.push_back(to_regex_match(s, *it));
      if (!global) break;
    }
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return found;
}

// Expands "$$", "$&", "$`", "$'" and "$n" / "$nn" / "${n}" group references; anything else is
// taken as it stands (a backslash too).
void append_expanded(std::string& out, std::string_view repl, const Match& m, const Subject& s) {
  const size_t groups = m.size() - 1;
  const auto group = [&](size_t g) {
    if (m[g].matched) out.append(s.cut(m[g].first, m[g].second));
  };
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
      out.append(s.cut(s.begin(), m[0].first));
      ++i;
    } else if (n == '\'') {
      out.append(s.cut(m[0].second, s.end()));
      ++i;
    } else if (n >= '0' && n <= '9') {
      const size_t one = static_cast<size_t>(n - '0');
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
        out.push_back('$');
      }
    } else if (n == '{') {
      const size_t close = repl.find('}', i + 2);
      size_t g = 0;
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

// Replaces the matches (all, or the first only); nullopt when Boost gave up.
std::optional<std::string> replace_matches(const boost::u32regex& re, std::string_view text,
                                           std::string_view replacement, bool literal, bool global) {
  std::string out;
  try {
    const Subject s(text);
    out.reserve(s.utf8.size());
    CountedPoint done = s.begin();
    for (Iterator it(s.begin(), s.end(), re), end; it != end; ++it) {
      const Match& m = *it;
      out.append(s.cut(done, m[0].first));
      if (literal) {
        out.append(replacement);
      } else {
        append_expanded(out, replacement, m, s);
      }
      done = m[0].second;
      if (!global) break;
    }
    out.append(s.cut(done, s.end()));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return out;
}

}  // namespace

// ---- RegexMatcher --------------------------------------------------------------------------

struct RegexMatcher::State {
  std::string pattern;
  std::shared_ptr<const boost::u32regex> regex;  // null when Boost rejected the pattern
  bool global = true;
  std::shared_ptr<const std::vector<RegexMatch>> matches;
};

RegexMatcher::RegexMatcher() = default;
RegexMatcher::~RegexMatcher() = default;
RegexMatcher::RegexMatcher(const RegexMatcher&) = default;
RegexMatcher& RegexMatcher::operator=(const RegexMatcher&) = default;

int RegexMatcher::compile(std::string_view pattern, bool ignore_case, bool multiline, bool global) {
  auto state = std::make_shared<State>();
  state->pattern = std::string(pattern);
  state->global = global;
  rc::syntax_option_type flags = rc::perl;
  if (ignore_case) flags |= rc::icase;
  if (!multiline) flags |= rc::no_mod_m;
  if (auto re = make_regex(translate_pattern(pattern), flags)) {
    state->regex = std::make_shared<const boost::u32regex>(std::move(*re));
  }
  // A rejected pattern still compiles: it fails when used, not here.
  state_ = std::move(state);
  count_ = 0;
  return 1;
}

std::string RegexMatcher::pattern() const { return state_ ? state_->pattern : std::string(); }

std::string RegexMatcher::replace(std::string_view text, std::string_view replacement) const {
  if (!state_ || !state_->regex) return {};
  return replace_matches(*state_->regex, text, replacement, false, state_->global).value_or(std::string());
}

int RegexMatcher::execute(std::string_view text) {
  if (!state_) return 0;
  // A new state keeps copies made earlier on their own collection.
  auto state = std::make_shared<State>(*state_);
  state->matches.reset();
  count_ = 0;
  if (state->regex) {
    if (auto found = all_matches(*state->regex, text, state->global)) {
      count_ = static_cast<int>(found->size());
      state->matches = std::make_shared<const std::vector<RegexMatch>>(std::move(*found));
    }
  }
  state_ = std::move(state);
  return count_;
}

int RegexMatcher::match_count() const { return count_; }

std::string RegexMatcher::match_text(int i) const {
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
  if (count_ == 0 || !state_ || !state_->matches || state_->matches->empty()) return 0;
  return static_cast<int>(state_->matches->front().groups.size());
}

// ---- PerlRegex -----------------------------------------------------------------------------

struct PerlRegex::Impl {
  std::optional<boost::u32regex> regex;
};

PerlRegex::PerlRegex(std::string_view pattern) : impl_(std::make_unique<Impl>()) {
  impl_->regex = make_regex(std::string(pattern), rc::perl | rc::icase);
}

PerlRegex::~PerlRegex() = default;
PerlRegex::PerlRegex(PerlRegex&&) noexcept = default;
PerlRegex& PerlRegex::operator=(PerlRegex&&) noexcept = default;

bool PerlRegex::ok() const { return impl_ && impl_->regex.has_value(); }

std::vector<RegexMatch> PerlRegex::find_all(std::string_view text) const {
  if (!ok()) return {};
  return all_matches(*impl_->regex, text, true).value_or(std::vector<RegexMatch>());
}

std::string PerlRegex::replace_all(std::string_view text, std::string_view replacement, bool literal) const {
  if (!ok()) return std::string(text);
  // When Boost gives up half way, the text stays as it was rather than being lost.
  return replace_matches(*impl_->regex, text, replacement, literal, true).value_or(std::string(text));
}

}  // namespace kestrova
