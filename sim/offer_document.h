#pragma once
// The gateway's answers: an item's offer.get document (UTF-8 XML, root rsp) or an error document
// whose msg is not empty.
#include <string>

#include "sim/simulator.h"

namespace kestrova::sim {

std::string offer_document(const CatalogueItem& item);
std::string error_document(const std::string& code, const std::string& message);
std::string xml_escape(const std::string& text, bool escape_quotes = true);

}  // namespace kestrova::sim
