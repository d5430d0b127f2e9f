#pragma once
// Names of the package's image files: MD5 digests, the image type table, title folders and
// local file addresses.
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/run_options.h"

namespace kestrova {

// MD5 over the GBK bytes of a UTF-8 text, 32 lower-case hex digits.
std::string md5_hex_gbk(std::string_view utf8_text);
// Digits 9 to 24 of md5_hex_gbk.
std::string md5_middle16_gbk(std::string_view utf8_text);

// Whole seconds since 1970-01-01 08:00:00 local time, times 1000, plus the current millisecond.
std::string millisecond_stamp(std::chrono::system_clock::time_point now);

// The stem of a main image file. The item number and image number are part of the hashed text
// so two images of one run never share a name, however fast they arrive.
std::string main_image_stem(std::string_view ms_stamp, std::string_view title, std::string_view id,
                            int item_number, int image_number);

// "tbi" for the Taobao Assistant package, "ali" for the Business Assistant one.
const char* main_image_extension(OutputKind output_kind);

// Type of an image from its first bytes ("jpg", "png", ..., or 10 hex digits + ".JPG").
std::string image_type(std::string_view bytes);

// The title with "/", "\\", ".", "%", " " and ":" removed, and what else Windows refuses in a name
// (control characters, <>"|?*; "_" after a device name such as CON), cut to a length every file
// system takes.
std::string title_folder_name(std::string_view title);

// "file://" URL of an absolute path, bytes outside the unreserved set percent-encoded.
std::string file_url(const std::filesystem::path& absolute_path);

// True when the text holds a CJK ideograph U+4E00..U+9FA5.
bool has_cjk_ideograph(std::string_view utf8_text);
// Every ideograph U+4E00..U+9FA5 replaced by its GBK bytes as "%XX%XX".
std::string percent_encode_ideographs_gbk(std::string_view utf8_text);

}  // namespace kestrova
