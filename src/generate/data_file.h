#pragma once
// The package's data file: one row per item, GBK comma-separated (kind 5, Taobao Assistant) or
// UTF-16LE tab-separated (kind 4, Business Assistant).
#include <filesystem>
#include <string>
#include <string_view>

#include "base/run_options.h"
#include "generate/item_record.h"

namespace kestrova {

// Stands for a double quote in the records text until the file is written.
inline constexpr std::string_view kQuotePlaceholder = "|*|";

// One row with quote placeholders, ending "\r\n".
std::string lay_out_record(const ItemRecord& record, OutputKind output_kind);

// The three header lines of a kind (UTF-8 text; kind 5 lines end "\r\n", kind 4 lines "\n").
std::string data_file_header(OutputKind output_kind);

// The whole file as it goes to disk.
std::string data_file_bytes(std::string_view records, OutputKind output_kind);

struct DataFileResult {
  bool ok = false;
  std::string error;  // why the file was not written
};

// Writes the file next to its final name and renames it into place, so a failed write never
// leaves a half file behind nor destroys an older one.
DataFileResult write_data_file(std::string_view records, OutputKind output_kind,
                               const std::filesystem::path& save_path);

}  // namespace kestrova
