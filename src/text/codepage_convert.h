#pragma once
// The code page conversions the system offers (ICU on Linux, the code page 936 calls on Windows),
// under codepage.cpp's rules: one "?" per malformed or unmapped sequence. False when refused.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::codepage_detail {

bool utf8_to_utf16(std::string_view in, std::u16string& out);
bool utf16_to_utf8(std::u16string_view in, std::string& out);
bool gbk_to_utf16(std::string_view in, std::u16string& out);
bool utf16_to_gbk(std::u16string_view in, std::string& out);

// One bit per character of the basic plane that survives a trip through GBK unchanged.
std::vector<uint64_t> gbk_round_trip_bits();

}  // namespace kestrova::codepage_detail
