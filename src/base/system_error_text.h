#pragma once
// System error texts as the user reads them: Chinese for the failures people meet (missing file,
// no permission, full disk, read-only disk, a folder where a file was wanted, a link loop), the
// error number for the rest: the lines they go into are Chinese.
#include <string>

namespace kestrova {

std::string system_error_text(int error_number);

}  // namespace kestrova
