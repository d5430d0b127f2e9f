#pragma once
// The catalogue summary GET / answers (UTF-8 JSON).
#include <string>

#include "sim/catalogue.h"

namespace kestrova::sim {

// Besides the catalogue, what the images and connections cost (from `options`).
std::string summary_json(const Catalogue& catalogue, const Options& options,
                         const std::string& config_endpoint, const std::string& api_gateway_host);
std::string json_string(const std::string& text);

}  // namespace kestrova::sim
