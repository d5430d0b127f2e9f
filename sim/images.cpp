/*
 * Builds tiny, complete image files byte by byte. Big- and little-endian writers, CRC-32 and
 * Adler-32 checksums, a PNG chunk writer and a JPEG bit writer feed one maker per format.
 * make_image splits a 24-bit shade into red, green and blue: JPEG uses only the red byte as its
 * grey, and WebP ignores the shade. image_format_for_path and image_content_type map a path's
 * extension to a format and to its MIME type.
 */
#include "sim/images.h"

#include <array>
#include <cctype>

namespace kestrova::sim {
namespace {

void put16be(std::string& out, unsigned v) {
  out += static_cast<char>((v >> 8) & 0xFF);
  out += static_cast<char>(v & 0xFF);
}
// The high 16 bits are written first, giving big-endian order.
void put32be(std::string& out, uint32_t v) {
  put16be(out, v >> 16);
  put16be(out, v & 0xFFFF);
}
void put16le(std::string& out, unsigned v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void put32le(std::string& out, uint32_t v) {
  put16le(out, v & 0xFFFF);
  put16le(out, v >> 16);
}

// The table is built once, on the first call; the checksum is the CRC-32 that PNG chunks carry.
uint32_t crc32(std::string_view data) {
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : data) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// The zlib stream's trailing checksum, with the running sum in the high half; for an empty input
// it is 1.
uint32_t adler32(std::string_view data) {
  uint32_t a = 1, b = 0;
  for (unsigned char c : data) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

// The length field counts only the data, while the CRC covers the type plus the data; for example,
// IEND gets length 0 and the CRC of "IEND".
void png_chunk(std::string& out, const char* type, std::string_view data) {
  put32be(out, static_cast<uint32_t>(data.size()));
  std::string body(type, 4);
  body += data;
  out += body;
  put32be(out, crc32(body));
}

// Bits written most significant first, with JPEG's byte stuffing after 0xFF.
class BitWriter {
 public:
  // Writes the low `count` bits of `bits`, highest first; for example, put(5, 3) writes 1, 0, 1.
  void put(uint32_t bits, int count) {
    for (int i = count - 1; i >= 0; --i) {
      acc_ = static_cast<uint8_t>((acc_ << 1) | ((bits >> i) & 1));
      if (++filled_ == 8) flush_byte();
    }
  }
  std::string finish() {
    while (filled_ != 0) put(1, 1);  // pad with ones
    return out_;
  }

 private:
  void flush_byte() {
    out_ += static_cast<char>(acc_);
    // A zero byte follows every 0xFF, so the scan data never looks like a marker.
    if (acc_ == 0xFF) out_ += '\0';
    acc_ = 0;
    filled_ = 0;
  }
  std::string out_;
  uint8_t acc_ = 0;
  int filled_ = 0;
};

}  // namespace

// Takes the text after the last dot and compares it without regard to case. For example, "a.JPEG"
// gives Jpeg, while "/d.x/file" gives ext "x/file" and so None.
ImageFormat image_format_for_path(std::string_view path) {
  auto dot = path.rfind('.');
  if (dot == std::string_view::npos) return ImageFormat::None;
  std::string ext;
  for (char c : path.substr(dot + 1)) ext += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "jpg" || ext == "jpeg") return ImageFormat::Jpeg;
  if (ext == "png") return ImageFormat::Png;
  if (ext == "gif") return ImageFormat::Gif;
  if (ext == "bmp") return ImageFormat::Bmp;
  if (ext == "webp") return ImageFormat::WebP;
  return ImageFormat::None;
}

const char* image_content_type(ImageFormat format) {
  switch (format) {
    case ImageFormat::Jpeg:
      return "image/jpeg";
    case ImageFormat::Png:
      return "image/png";
    case ImageFormat::Gif:
      return "image/gif";
    case ImageFormat::Bmp:
      return "image/bmp";
    case ImageFormat::WebP:
      return "image/webp";
    case ImageFormat::None:
      break;
  }
  return "application/octet-stream";
}

std::string make_image(ImageFormat format, uint32_t shade) {
  // For example, shade 0x302010 gives r 0x10, g 0x20 and b 0x30; bits above 24 are ignored.
  auto r = static_cast<uint8_t>(shade), g = static_cast<uint8_t>(shade >> 8),
       b = static_cast<uint8_t>(shade >> 16);
  switch (format) {
    case ImageFormat::Jpeg:
      return make_jpeg(r);
    case ImageFormat::Png:
      return make_png(r, g, b);
    case ImageFormat::Gif:
      return make_gif(r, g, b);
    case ImageFormat::Bmp:
      return make_bmp(r, g, b);
    case ImageFormat::WebP:
      return make_webp();
    case ImageFormat::None:
      break;
  }
  return {};
}

// One 8x8 block of one grey: only the DC coefficient is non-zero, so each Huffman table needs a
// single one-bit code (the DC size category, and end-of-block).
std::string make_jpeg(uint8_t grey) {
  // For example, grey 200 gives diff 576 and category 10 (512 <= 576 < 1024) with extra 576. Grey
  // 100 gives diff -224, category 8 and extra -224+255 = 31. Grey 128 gives category 0 and no
  // extra bits.
  int diff = 8 * (static_cast<int>(grey) - 128);  // DC of a flat block, quantiser 1
  int magnitude = diff < 0 ? -diff : diff;
  int category = 0;
  while ((1 << category) <= magnitude) ++category;
  uint32_t extra =
      diff >= 0 ? static_cast<uint32_t>(diff) : static_cast<uint32_t>(diff + (1 << category) - 1);

  std::string out("\xFF\xD8", 2);
  // JFIF header
  out += std::string("\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 18);
  // quantisation table 0, all ones
  out += std::string("\xFF\xDB\x00\x43\x00", 5);
  out += std::string(64, '\x01');
  // baseline frame: 8 bits, 8x8, one component (id 1, 1x1 sampling, table 0)
  out += std::string("\xFF\xC0\x00\x0B\x08\x00\x08\x00\x08\x01\x01\x11\x00", 13);
  // DC table 0: one code of length 1 for `category`; AC table 0: one code for end-of-block
  for (int cls = 0; cls < 2; ++cls) {
    out += std::string("\xFF\xC4\x00\x14", 4);
    out += static_cast<char>(cls == 0 ? 0x00 : 0x10);
    out += '\x01';
    out += std::string(15, '\0');
    out += static_cast<char>(cls == 0 ? category : 0x00);
  }
  out += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);
  BitWriter bits;
  bits.put(0, 1);  // DC category code
  if (category) bits.put(extra, category);
  bits.put(0, 1);  // end of block
  // Pads the last partial byte with one bits before the end marker is appended.
  out += bits.finish();
  out += std::string("\xFF\xD9", 2);
  return out;
}

std::string make_png(uint8_t r, uint8_t g, uint8_t b) {
  const int w = 2, h = 2;
  // Each row is a filter byte followed by three bytes per pixel, so raw holds 2 × 7 = 14 bytes.
  std::string raw;
  for (int y = 0; y < h; ++y) {
    raw += '\0';  // filter: none
    for (int x = 0; x < w; ++x) {
      raw += static_cast<char>(r);
      raw += static_cast<char>(g);
      raw += static_cast<char>(b);
    }
  }
  // A zlib header, then one uncompressed deflate block, then the Adler-32 of the raw rows in
  // big-endian order.
  std::string z("\x78\x01", 2);
  z += '\x01';  // final stored block
  put16le(z, static_cast<unsigned>(raw.size()));
  // The block's length and its one's complement, both little-endian: 14 and 0xFFF1.
  put16le(z, static_cast<unsigned>(~raw.size() & 0xFFFF));
  z += raw;
  put32be(z, adler32(raw));

  std::string out("\x89PNG\r\n\x1A\n", 8);
  std::string ihdr;
  put32be(ihdr, w);
  put32be(ihdr, h);
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
  png_chunk(out, "IHDR", ihdr);
  png_chunk(out, "IDAT", z);
  png_chunk(out, "IEND", "");
  return out;
}

// A 1x1 picture whose single pixel takes palette index 0, the given colour; the second palette
// entry is black.
std::string make_gif(uint8_t r, uint8_t g, uint8_t b) {
  std::string out("GIF89a", 6);
  put16le(out, 1);
  put16le(out, 1);
  out += std::string("\x80\x00\x00", 3);  // two-entry global palette
  out += static_cast<char>(r);
  out += static_cast<char>(g);
  out += static_cast<char>(b);
  out += std::string("\0\0\0", 3);
  out += std::string("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
  // LZW, minimum code size 2: clear, index 0, end
  out += std::string("\x02\x02\x44\x01\x00\x3B", 6);
  return out;
}

std::string make_bmp(uint8_t r, uint8_t g, uint8_t b) {
  const int w = 2, h = 2, row = 8;  // 6 bytes of pixels padded to 8
  // For example, the file size is 54 + 8 × 2 = 70 bytes.
  const uint32_t image_size = row * h, offset = 54;
  std::string out("BM", 2);
  put32le(out, offset + image_size);
  put32le(out, 0);
  put32le(out, offset);
  put32le(out, 40);
  put32le(out, w);
  put32le(out, h);
  put16le(out, 1);
  put16le(out, 24);
  put32le(out, 0);
  put32le(out, image_size);
  put32le(out, 2835);
  put32le(out, 2835);
  put32le(out, 0);
  put32le(out, 0);
  // Pixels are stored in blue, green, red order. Since all four pixels share one colour, the order
  // of the rows makes no difference.
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      out += static_cast<char>(b);
      out += static_cast<char>(g);
      out += static_cast<char>(r);
    }
    out += std::string(row - 3 * w, '\0');
  }
  return out;
}

// Fixed bytes; this is the only maker that takes no colour.
std::string make_webp() {
  // The well-known 1x1 lossless picture.
  static const unsigned char bytes[] = {
      0x52, 0x49, 0x46, 0x46, 0x1A, 0x00, 0x00, 0x00, 0x57, 0x45, 0x42, 0x50, 0x56, 0x50, 0x38, 0x4C, 0x0D,
      0x00, 0x00, 0x00, 0x2F, 0x00, 0x00, 0x00, 0x10, 0x07, 0x10, 0x11, 0x11, 0x88, 0x88, 0xFE, 0x07, 0x00};
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

}  // namespace kestrova::sim
