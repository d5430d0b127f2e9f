#pragma once
// Marker cuts over UTF-8 text. Positions are 1-based byte positions; results are new strings.
#include <string>
#include <string_view>

namespace kestrova {

// Text between the first `left` (at or after `start`) and the first `right` behind it.
// "#引号" in either marker stands for a double quote. Letter case (ASCII only) is ignored
// unless `exact_case` is set.
std::string text_between(std::string_view text, std::string_view left, std::string_view right, int start = 1,
                         bool exact_case = false);

// Exact-case cut; an empty left marker means from the start, an empty right marker to the end.
std::string text_between_exact(std::string_view text, std::string_view left, std::string_view right);

// Text in front of the first `marker` at or after `start` (values below 1 mean 1).
std::string text_before(std::string_view text, std::string_view marker, int start = 1,
                        bool ignore_case = false);

// Text behind the last occurrence of `marker`.
std::string text_after_last(std::string_view text, std::string_view marker, bool ignore_case = false);

// Removes U+0020 and U+3000 (the full-width blank) at both ends; tabs and line breaks stay.
std::string trim_blanks(std::string_view text);

// Removes every U+0020 and U+3000 wherever it stands.
std::string remove_blanks(std::string_view text);

// ASCII-only case-insensitive find; npos when absent. An empty needle is found at 0 of a
// non-empty haystack and not found in an empty one.
size_t find_ignore_case(std::string_view haystack, std::string_view needle, size_t from = 0);

}  // namespace kestrova
