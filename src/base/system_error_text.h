#pragma once
// System error texts as the user reads them: Chinese for the failures people meet (missing file,
// no permission, full disk, read-only disk, a folder where a file was wanted), the C library's
// text for the rest.
#include <string>

namespace kestrova {

std::string system_error_text(int error_number);

}  // namespace kestrova
