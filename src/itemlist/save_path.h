#pragma once
// The Save path of the output data file and the two values derived from it.
#include <string>
#include <string_view>

#include "base/shell.h"

namespace kestrova {

inline constexpr char kPathSeparator = '/';

struct SavePath {
  std::string save_path;          // the Save path box's text
  std::string output_folder;      // the path up to and including its last separator
  std::string package_base_name;  // the file name up to (not including) its first "."; "" without one
  bool operator==(const SavePath&) const = default;
};

// Derives the Output folder and the Package base name from a Save path.
SavePath derive_save_path(std::string_view path);

// "更改" once a file is chosen: ".csv" is appended when the path holds no "." at all. When the
// Package base name comes out empty, "请检查文件名是否正确！" is shown and the box is emptied (the
// derived folder is kept, as the window keeps it).
SavePath choose_save_path(std::string_view chosen, Shell& shell);

inline constexpr const char* kBadFileNameMessage = "请检查文件名是否正确！";

}  // namespace kestrova
