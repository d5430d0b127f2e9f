#pragma once
// Regular expressions on UTF-8 text, on RE2: time linear in the text, so a search always ends with
// its true matches. No exception leaves this module: a rejected pattern gives 0 / "".
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

// The description passes' matcher: 1-based matches and groups, "\uXXXX" ranges, "." not matching
// a line feed, ignore case / multi-line / global on by default.
class RegexMatcher {
 public:
  RegexMatcher();
  ~RegexMatcher();
  RegexMatcher(const RegexMatcher&);
  RegexMatcher& operator=(const RegexMatcher&);

  int compile(std::string_view pattern, bool ignore_case = true, bool multiline = true, bool global = true);
  std::string pattern() const;
  // Replacement uses "$1" style group references.
  std::string replace(std::string_view text, std::string_view replacement) const;
  int execute(std::string_view text);
  int match_count() const;
  std::string match_text(int i) const;
  std::string submatch_text(int i, int j) const;
  int submatch_count() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
  int count_ = 0;
};

// The crawler's and hyperlink pass's expressions: Perl syntax, case ignored, "." matching line
// breaks, every non-overlapping match, numbered groups.
struct RegexMatch {
  std::string text;                 // the whole match
  std::vector<std::string> groups;  // group 1.. at index 0..; a group that took no part is ""
};

class PerlRegex {
 public:
  // An invalid pattern gives a regex that matches nothing (ok() false).
  explicit PerlRegex(std::string_view pattern);
  ~PerlRegex();
  PerlRegex(PerlRegex&&) noexcept;
  PerlRegex& operator=(PerlRegex&&) noexcept;
  bool ok() const;
  std::vector<RegexMatch> find_all(std::string_view text) const;
  // The same matches without copies: `found` gets each match's groups (group 1 at index 0, a group
  // that took no part empty), views valid during the call only. Returns the number of matches;
  // when memory runs out, 0 after the matches handed over so far.
  using GroupsFound = std::function<void(const std::vector<std::string_view>& groups)>;
  size_t for_each_match(std::string_view text, const GroupsFound& found) const;
  // Replace every match; with literal=true the replacement is taken as it stands, otherwise "$1",
  // "${1}", "$&" and "$$" are expanded. When memory runs out the text comes back unchanged.
  std::string replace_all(std::string_view text, std::string_view replacement, bool literal) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kestrova
