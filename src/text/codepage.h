#pragma once
// Code-page conversion at the program's edges. Inside, all text is UTF-8.
#include <string>
#include <string_view>

#include "text/utf8.h"  // is_valid_utf8

namespace kestrova {

enum class CodePage { Utf8, Gbk, Utf16Le };

// Converts between code pages the way Windows does: a character the target lacks, or a
// malformed source sequence, becomes one "?" per character. Text stops at the first NUL
// of the source, as the Windows call with length -1 does.
std::string convert_code_page(std::string_view text, CodePage from, CodePage to);

std::string gbk_to_utf8(std::string_view gbk);
std::string utf8_to_gbk(std::string_view utf8);
std::string utf8_to_utf16le(std::string_view utf8);
std::string utf16le_to_utf8(std::string_view utf16);

// Replaces every malformed UTF-8 sequence with "?".
std::string sanitize_utf8(std::string_view bytes);

// A fetched page body as text: NUL bytes become blanks, then GBK is read as UTF-8.
std::string page_text_from_bytes(std::string_view body);

// How an XML text is to be read, decided from its declared encoding.
enum class DeclaredEncoding {
  Gbk,   // declared gb2312 (any case), or not converted: decode the bytes as GBK
  Utf8,  // converted: the bytes are UTF-8
};

// The declared-encoding decision. With convert_any every text but a gb2312 one is UTF-8.
// `converted` (optional) receives 1 when the bytes count as converted (not declared gb2312).
DeclaredEncoding apply_declared_encoding(std::string_view bytes, bool convert_any, int* converted = nullptr);

// True when every character of the text (valid UTF-8) has a GBK form that reads back unchanged.
bool gbk_holds_every_character(std::string_view utf8);

// Turns XML bytes into UTF-8 text by that decision. Converted text stops at the first NUL and
// holds "?" for every character GBK lacks; text read as GBK keeps every byte.
std::string xml_bytes_to_utf8(std::string_view bytes, bool convert_any);

// The length of a UTF-8 text once it is GBK.
int gbk_byte_count(std::string_view utf8);
// The longest front of `utf8` that is at most `max_bytes` in GBK, ending on a character.
std::string cut_to_gbk_bytes(std::string_view utf8, int max_bytes);

}  // namespace kestrova
