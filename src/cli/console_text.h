#pragma once
// The console's own words in the user's language: Chinese under a zh locale, English otherwise.
// Progress lines and the marketplace's texts are not translated.
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::cli {

enum class Language { English, Chinese };

// The language the locale variables ask for, in the order the C library reads them: the first
// of LC_ALL, LC_MESSAGES, LANG that is set and not empty decides. Null means unset.
Language language_of_locale(const char* lc_all, const char* lc_messages, const char* lang);
Language language_of_process();

// `english` in `language`; a text without a translation stays English.
std::string say(Language language, std::string_view english);
// The same with each "{}" of the text replaced by the next of `values`.
std::string say(Language language, std::string_view english, std::initializer_list<std::string> values);

// The word of `choices` nearest to `typed` when it is close enough to be a slip, else empty.
std::string nearest_word(std::string_view typed, const std::vector<std::string>& choices);

}  // namespace kestrova::cli
