#pragma once
// One line per key of options.ini: where it is stored, what it holds, what a missing key reads as,
// its caption and its console flag. Loading, saving, the console's printer and flags and the run
// journal walk these tables, so a setting is declared once, in the floor that owns its record.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "text/number.h"
#include "text/slicing.h"

namespace kestrova {

enum class SettingType {
  YesNo,   // "真" or "假"; any other text reads as no
  Choice,  // one of the numbers min..max, written plain ("3", never "03")
  Number,  // a whole number min..max
  Text,    // any text
};

inline constexpr std::string_view kSettingYes = "真";
inline constexpr std::string_view kSettingNo = "假";

// How a table reaches its record's member: both sides speak the stored text.
template <typename Record>
struct SettingAccess {
  std::string (*get)(const Record&);
  void (*set)(Record&, std::string_view stored);  // only texts the setting accepts
};

template <typename Record>
struct Setting {
  std::string_view section{};
  std::string_view key{};
  SettingType type = SettingType::Text;
  std::string_view default_text{};  // what a missing or empty key reads as
  long long min = 0;                // Choice and Number
  long long max = 0;
  long long unset = -1;             // Choice: the number a run holds before anything is chosen; -1 none
  std::string_view caption{};       // what a person reads beside the value
  std::string_view console_flag{};  // "" when the console has none
  std::string_view console_help{};
  bool trimmed = false;            // blanks around a stored value are dropped before reading
  bool bad_keeps_current = false;  // a text that is no value leaves the record as it was
  SettingAccess<Record> access{};
};

namespace setting_detail {

template <typename T>
struct Member;
template <typename R, typename V>
struct Member<V R::*> {
  using Record = R;
  using Value = V;
};

template <typename V>
std::string to_stored(const V& v) {
  if constexpr (std::is_same_v<V, bool>) {
    return std::string(v ? kSettingYes : kSettingNo);
  } else if constexpr (std::is_same_v<V, std::string>) {
    return v;
  } else if constexpr (std::is_enum_v<V>) {
    return std::to_string(static_cast<long long>(v));  // the enums carry their stored numbers
  } else {
    return std::to_string(v);
  }
}

template <typename V>
void from_stored(std::string_view text, V& v) {
  if constexpr (std::is_same_v<V, bool>) {
    v = text == kSettingYes;
  } else if constexpr (std::is_same_v<V, std::string>) {
    v = std::string(text);
  } else if constexpr (std::is_enum_v<V>) {
    v = static_cast<V>(read_integer<long long>(text).value_or(0));
  } else {
    v = static_cast<V>(read_integer<long long>(text).value_or(0));
  }
}

template <auto M>
std::string get(const typename Member<decltype(M)>::Record& r) {
  return to_stored(r.*M);
}
template <auto M>
void set(typename Member<decltype(M)>::Record& r, std::string_view text) {
  from_stored(text, r.*M);
}

template <long long N>
struct DigitText {
  static_assert(N >= 0);
  static constexpr size_t length = [] {
    size_t n = 1;
    for (long long v = N; v >= 10; v /= 10) ++n;
    return n;
  }();
  static constexpr std::array<char, length> text = [] {
    std::array<char, length> a{};
    long long v = N;
    for (size_t i = length; i-- > 0; v /= 10) a[i] = static_cast<char>('0' + v % 10);
    return a;
  }();
};

}  // namespace setting_detail

// A number constant as a default text, so the constant stays the one place it is stated.
template <long long N>
constexpr std::string_view number_text() {
  return {setting_detail::DigitText<N>::text.data(), setting_detail::DigitText<N>::length};
}

// The access of a record member of type bool, std::string, an integer or a numbered enum.
template <auto Member>
constexpr SettingAccess<typename setting_detail::Member<decltype(Member)>::Record> member_access() {
  return {&setting_detail::get<Member>, &setting_detail::set<Member>};
}

// The stored text a setting holds for `text`: nullopt when the text is none of its values.
inline std::optional<std::string> setting_value(SettingType type, long long min, long long max,
                                                std::string_view text) {
  switch (type) {
    case SettingType::YesNo:
    case SettingType::Text:
      return std::string(text);
    case SettingType::Choice:
    case SettingType::Number: {
      const std::optional<long long> n = read_integer<long long>(text);
      if (!n || *n < min || *n > max) return std::nullopt;
      if (type == SettingType::Choice && std::to_string(*n) != text) return std::nullopt;
      return std::string(text);
    }
  }
  return std::nullopt;
}

// What a stored text makes of the setting: the default when it is missing or empty, the value,
// or for a bad text nullopt (the setting keeps what it had) or the default.
template <typename Record>
std::optional<std::string> stored_setting(const Setting<Record>& s, std::string_view stored) {
  const std::string text = s.trimmed ? trim_blanks(stored) : std::string(stored);
  if (text.empty()) return std::string(s.default_text);
  if (auto v = setting_value(s.type, s.min, s.max, text)) return v;
  if (s.bad_keeps_current) return std::nullopt;
  return std::string(s.default_text);
}

// Applies a stored text to the record; false when it was bad and the record kept its value.
template <typename Record>
bool apply_setting(const Setting<Record>& s, Record& record, std::string_view stored) {
  const std::optional<std::string> v = stored_setting(s, stored);
  if (v) s.access.set(record, *v);
  return v.has_value();
}

// The allowed values as a person reads them: "4 or 5", "1 to 16"; "" for yes/no and text.
inline std::string setting_range_text(SettingType type, long long min, long long max) {
  if (type != SettingType::Choice && type != SettingType::Number) return "";
  return std::to_string(min) + (max == min + 1 ? " or " : " to ") + std::to_string(max);
}

}  // namespace kestrova
