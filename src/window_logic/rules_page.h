#pragma once
// The 规则 page's fields: what each rules.ini key is called on the page and an example of it.
#include <string>
#include <utility>
#include <vector>

#include "window_logic/window_view.h"

namespace kestrova::window_logic {

// The fields in the file's key order, holding `values` (key, text) where a key is among them.
std::vector<RulesField> rules_fields(const std::vector<std::pair<std::string, std::string>>& values);

// The message for a value the rules refuse: the field and its key by name, and its example.
std::string rules_refusal_text(const std::string& key, const std::string& value);

}  // namespace kestrova::window_logic
