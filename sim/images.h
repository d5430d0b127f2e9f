#pragma once
// Tiny but valid image files made in code, so the image server needs no fixtures.
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrova::sim {

enum class ImageFormat { None, Jpeg, Png, Gif, Bmp, WebP };

// The format an address's path names by its extension ("", when none of ours).
ImageFormat image_format_for_path(std::string_view path);
const char* image_content_type(ImageFormat format);

// The bytes of a small image; `shade` varies its colour so different addresses differ.
std::string make_image(ImageFormat format, uint32_t shade);

std::string make_jpeg(uint8_t grey);                    // 8x8 greyscale baseline JPEG
std::string make_png(uint8_t r, uint8_t g, uint8_t b);  // 2x2 RGB, stored deflate
std::string make_gif(uint8_t r, uint8_t g, uint8_t b);  // 1x1 GIF89a
std::string make_bmp(uint8_t r, uint8_t g, uint8_t b);  // 2x2 24-bit
std::string make_webp();                                // 1x1 lossless

}  // namespace kestrova::sim
