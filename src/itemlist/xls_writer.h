#pragma once
// A small writer of Excel 97-2003 workbooks (BIFF8 inside an OLE2 compound file): one worksheet
// whose cells all carry the text number format "@", so ids and prices stay text.
#include <filesystem>
#include <string>
#include <vector>

namespace kestrova {

using SheetRows = std::vector<std::vector<std::string>>;  // UTF-8 cells, row by row

// The whole .xls file as bytes. Rows past the format's 65,536 are dropped; a cell keeps at most
// 32,767 characters (the format's limit).
std::string build_text_workbook(const SheetRows& rows, const std::string& sheet_name = "Sheet1");

// Writes the workbook to `file` through a temporary file and a rename; false when that fails.
bool write_text_workbook(const std::filesystem::path& file, const SheetRows& rows);

}  // namespace kestrova
