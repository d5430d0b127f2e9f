#pragma once
// Byte helpers of the XML loader (xml_loader.cpp), checked by the tests on their own. Internal to
// src/api.
#include <string>
#include <string_view>
#include <vector>

#include "api/xml_document.h"

namespace kestrova {

// The verdict of text/codepage's is_valid_utf8, computed fast enough for whole responses.
bool utf8_well_formed(std::string_view bytes);
// The bytes without spaces, tabs, CRs and LFs.
std::string strip_blanks(std::string_view bytes);
// Removes blanks beside "=", one kind at a time (space, tab, CR, LF) before it, then the same
// after it; a blank that only comes next to "=" once a later kind is gone stays.
std::string tighten_equals(std::string_view bytes);
// Attributes written as name=value, separated by spaces outside double quotes; values as written.
std::vector<XmlAttribute> parse_attribute_text(std::string_view bytes);

}  // namespace kestrova
