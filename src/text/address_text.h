#pragma once
// Addresses as they may be shown: a password written into an address ("http://user:secret@host/")
// never reaches a screen or a log.
#include <string>
#include <string_view>

namespace kestrova {

// The address with the password of its user part replaced by "***"; the rest stays as given.
std::string address_for_display(std::string_view address);

}  // namespace kestrova
