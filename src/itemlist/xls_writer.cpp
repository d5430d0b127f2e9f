/*
 * Builds a BIFF8 Excel workbook, wrapped in an OLE2 compound file, from rows of UTF-8 text, and
 * stores every cell as text. workbook_stream first gathers each distinct non-empty cell once into
 * a shared string table. It then writes the globals substream (fonts, an "@" format, XFs, the
 * sheet entry, the string table) and then the worksheet, whose cells all point at the text XF. The
 * sheet's offset is known only after the globals are written, so its field is patched afterwards.
 * compound_file pads that stream and adds the header, directory, FAT and any DIFAT sectors;
 * write_text_workbook saves the bytes atomically.
 */
#include "itemlist/xls_writer.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "base/atomic_file.h"
#include "text/codepage.h"
#include "text/utf8.h"

namespace kestrova {
namespace {

// BIFF8 record types.
constexpr uint16_t kBof = 0x0809;
constexpr uint16_t kEof = 0x000A;
constexpr uint16_t kCodepage = 0x0042;
constexpr uint16_t kWindow1 = 0x003D;
constexpr uint16_t kFont = 0x0031;
constexpr uint16_t kFormat = 0x041E;
constexpr uint16_t kXf = 0x00E0;
constexpr uint16_t kStyle = 0x0293;
constexpr uint16_t kBoundSheet = 0x0085;
constexpr uint16_t kSst = 0x00FC;
constexpr uint16_t kExtSst = 0x00FF;
constexpr uint16_t kContinue = 0x003C;
constexpr uint16_t kDimensions = 0x0200;
constexpr uint16_t kColInfo = 0x007D;
constexpr uint16_t kWindow2 = 0x023E;
constexpr uint16_t kLabelSst = 0x00FD;
constexpr uint16_t kBlank = 0x0201;

// Largest body one BIFF8 record may carry; longer data goes on in CONTINUE records.
constexpr size_t kMaxRecordData = 8224;
constexpr uint16_t kTextFormatIndex = 164;  // first user-defined format number
constexpr uint16_t kTextXf = 16;            // 15 style XFs, the default cell XF, then ours
// The format's limits: rows past 65536 and columns past 256 are dropped, and a cell's text is cut
// to 32767 UTF-16 units.
constexpr size_t kMaxRows = 65536;
constexpr size_t kMaxColumns = 256;
constexpr size_t kMaxCellChars = 32767;

// Little-endian, as every BIFF and compound-file field is.
void put16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

void put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Overwrites four bytes already in `out`, so at + 3 must lie inside it.
void patch32(std::string& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The header is the type, then the body length, both 16-bit. put_shared_strings splits its data so
// that no body passes kMaxRecordData.
void put_record(std::string& out, uint16_t type, const std::string& body) {
  put16(out, type);
  put16(out, static_cast<uint16_t>(body.size()));
  out += body;
}

// Joins the UTF-16LE bytes into units. Past max_units it cuts there, or one unit earlier when the
// last kept unit is a high surrogate. With max 31 and a high surrogate as unit 31, 30 units stay.
std::u16string to_utf16(const std::string& utf8, size_t max_units) {
  std::string bytes = utf8_to_utf16le(utf8);
  std::u16string units;
  units.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    units.push_back(
        static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8)));
  }
  if (units.size() > max_units) {
    size_t cut = max_units;
    if (cut > 0 && units[cut - 1] >= 0xD800 && units[cut - 1] <= 0xDBFF) --cut;  // keep pairs whole
    units.resize(cut);
  }
  return units;
}

void put_units(std::string& out, const std::u16string& units, size_t from, size_t count) {
  for (size_t i = from; i < from + count; ++i) put16(out, units[i]);
}

// Short string (8-bit length), always stored as UTF-16.
void put_short_string(std::string& out, const std::u16string& s) {
  // The length is one byte, so it holds at most 255 units; the callers here pass the two-unit font
  // name or a sheet name cut to 31.
  out.push_back(static_cast<char>(s.size()));
  out.push_back(0x01);
  put_units(out, s, 0, s.size());
}

// All five FONT records come from this one body, so every cell gets the same face and size.
std::string font_record() {
  std::string b;
  put16(b, 200);     // 10 pt in twips
  put16(b, 0);       // no italics or strike-out
  put16(b, 0x7FFF);  // automatic colour
  put16(b, 400);     // normal weight
  put16(b, 0);
  b.push_back(0);           // no underline
  b.push_back(0);           // family
  b.push_back(char(0x86));  // GB2312 character set
  b.push_back(0);
  put_short_string(b, u"宋体");
  return b;
}

std::string xf_record(uint16_t font, uint16_t format, bool style, uint8_t used_attributes) {
  std::string b;
  put16(b, font);
  put16(b, format);
  put16(b, style ? 0xFFF5 : 0x0001);  // locked; style XFs have no parent
  b.push_back(0x20);                  // bottom aligned
  b.push_back(0);
  b.push_back(0);
  b.push_back(static_cast<char>(used_attributes));
  put32(b, 0);  // no borders
  put32(b, 0);
  put16(b, 0x20C0);  // default pattern colours
  return b;
}

// The shared string table, split into SST + CONTINUE records, and the EXTSST index over it.
// `stream_offset` is where the SST record will start in the workbook stream.
void put_shared_strings(std::string& out, const std::vector<std::u16string>& strings, uint32_t total_refs) {
  // One EXTSST bucket covers per_bucket strings, never fewer than 8. For example, 1000 strings
  // give 1000/128+1 = 8 and 2000 give 16.
  const size_t per_bucket = std::max<size_t>(8, strings.size() / 128 + 1);
  std::string ext;
  // EXTSST begins with the bucket size; one 8-byte entry a bucket follows.
  put16(ext, static_cast<uint16_t>(per_bucket));

  std::string body;
  uint16_t type = kSst;
  put32(body, total_refs);
  put32(body, static_cast<uint32_t>(strings.size()));
  // The first flush writes the SST record and each later one a CONTINUE, which is why `type`
  // changes after writing.
  auto flush = [&] {
    put_record(out, type, body);
    body.clear();
    type = kContinue;
  };
  for (size_t i = 0; i < strings.size(); ++i) {
    const std::u16string& s = strings[i];
    // The 3-byte header and the first character never stand apart.
    if (body.size() + 3 + (s.empty() ? 0 : 2) > kMaxRecordData) flush();
    // A bucket's entry holds the string's offset in the whole stream (the record header's 4 bytes
    // plus its place in the body) and its offset inside the current record.
    if (i % per_bucket == 0) {
      put32(ext, static_cast<uint32_t>(out.size() + 4 + body.size()));
      put16(ext, static_cast<uint16_t>(4 + body.size()));
      put16(ext, 0);
    }
    // The string header: the unit count, then option flags 0x01 for uncompressed UTF-16.
    put16(body, static_cast<uint16_t>(s.size()));
    body.push_back(0x01);
    size_t done = 0;
    while (done < s.size()) {
      // `room` counts the whole units that still fit. A chunk that would end on a high surrogate
      // is shortened so the pair moves on together. When nothing fits, the record is flushed and
      // the string goes on in a CONTINUE.
      size_t room = (kMaxRecordData - body.size()) / 2;
      size_t n = std::min(room, s.size() - done);
      if (n < s.size() - done && n > 0 && s[done + n - 1] >= 0xD800 && s[done + n - 1] <= 0xDBFF) --n;
      if (n == 0) {
        flush();
        body.push_back(0x01);  // a continued string restates its option flags
        continue;
      }
      put_units(body, s, done, n);
      done += n;
    }
  }
  // The last body always goes out, so a table with no strings still writes an SST holding its two
  // counts.
  flush();
  put_record(out, kExtSst, ext);
}

// Looks only at the first 200 rows. Each UTF-8 character of three or more bytes counts 2 and any
// other counts 1. Two are added, the result is kept within 8..80 and given in 1/256 of a
// character. For example, "宝贝ID" is 2+2+1+1 = 6, plus 2 = 8, giving 2048.
uint16_t column_width(const SheetRows& rows, size_t column) {
  size_t widest = 0;
  for (size_t r = 0; r < rows.size() && r < 200; ++r) {
    if (column >= rows[r].size()) continue;
    const std::string& cell = rows[r][column];
    size_t w = 0;
    for (size_t i = 0; i < cell.size();) {
      const size_t next = utf8_next(cell, i);
      w += next - i >= 3 ? 2 : 1;  // CJK (3-byte UTF-8) is about two wide
      i = next;
    }
    widest = std::max(widest, w);
  }
  return static_cast<uint16_t>(std::clamp<size_t>(widest + 2, 8, 80) * 256);
}

std::string workbook_stream(const SheetRows& all_rows, const std::string& sheet_name) {
  // These bounds also limit the cell loop below, so dropped rows and columns never reach the
  // string table.
  const size_t row_count = std::min(all_rows.size(), kMaxRows);
  size_t column_count = 0;
  for (size_t r = 0; r < row_count; ++r) column_count = std::max(column_count, all_rows[r].size());
  column_count = std::min(column_count, kMaxColumns);

  // Shared strings, each text once.
  std::vector<std::u16string> strings;
  // Equal texts share one entry in `strings`. refs counts every non-empty cell, repeats included:
  // cells "a", "a", "b" give 2 strings and refs 3.
  std::unordered_map<std::u16string, uint32_t> index;
  uint32_t refs = 0;
  std::vector<std::vector<int64_t>> cell_string(row_count);
  for (size_t r = 0; r < row_count; ++r) {
    const auto& row = all_rows[r];
    for (size_t c = 0; c < std::min(row.size(), column_count); ++c) {
      // -1 marks an empty cell, which is later written as BLANK.
      int64_t id = -1;
      if (!row[c].empty()) {
        std::u16string s = to_utf16(row[c], kMaxCellChars);
        auto [it, added] = index.emplace(s, static_cast<uint32_t>(strings.size()));
        if (added) strings.push_back(std::move(s));
        id = it->second;
        ++refs;
      }
      // A row shorter than column_count keeps fewer entries, so its missing cells get no record at
      // all.
      cell_string[r].push_back(id);
    }
  }

  std::string out;
  std::string b;
  // Workbook globals.
  put16(b, 0x0600);
  put16(b, 0x0005);
  put16(b, 0x0DBB);
  put16(b, 0x07CC);
  put32(b, 0);
  put32(b, 0x06);
  put_record(out, kBof, b);
  b.clear();
  put16(b, 1200);  // strings are UTF-16
  put_record(out, kCodepage, b);
  b.clear();
  put16(b, 0);
  put16(b, 0);
  put16(b, 0x3A5C);
  put16(b, 0x23BE);
  put16(b, 0x0038);
  put16(b, 0);
  put16(b, 0);
  put16(b, 1);
  put16(b, 0x0258);
  put_record(out, kWindow1, b);
  for (int i = 0; i < 5; ++i) put_record(out, kFont, font_record());  // readers skip font 4
  b.clear();
  // Format 164 is "@": a length of 1 and a flags byte of 0, then one 8-bit character.
  put16(b, kTextFormatIndex);
  put16(b, 1);
  b.push_back(0);
  b.push_back('@');
  put_record(out, kFormat, b);
  // The XFs are written in the order kTextXf counts on, so the text XF (format 164) lands at index
  // 16; adding one before it shifts that index.
  put_record(out, kXf, xf_record(0, 0, true, 0x00));
  for (int i = 1; i < 15; ++i) put_record(out, kXf, xf_record(0, 0, true, 0xF4));
  put_record(out, kXf, xf_record(0, 0, false, 0x00));
  put_record(out, kXf, xf_record(0, kTextFormatIndex, false, 0x04));
  b.clear();
  put16(b, 0x8000);  // built-in style "Normal" on XF 0
  b.push_back(0);
  b.push_back(char(0xFF));
  put_record(out, kStyle, b);
  b.clear();
  // The sheet's stream offset is the first field of the BOUNDSHEET body, just past the 4-byte
  // record header; its place is kept so it can be filled in once the globals end.
  const size_t sheet_offset_at = out.size() + 4;
  put32(b, 0);  // patched below
  put16(b, 0);  // visible worksheet
  // An empty name becomes "Sheet1"; any name is cut to 31 UTF-16 units.
  put_short_string(b, to_utf16(sheet_name.empty() ? std::string("Sheet1") : sheet_name, 31));
  put_record(out, kBoundSheet, b);
  put_shared_strings(out, strings, refs);
  put_record(out, kEof, {});

  // The worksheet.
  patch32(out, sheet_offset_at, static_cast<uint32_t>(out.size()));
  b.clear();
  put16(b, 0x0600);
  put16(b, 0x0010);
  put16(b, 0x0DBB);
  put16(b, 0x07CC);
  put32(b, 0);
  put32(b, 0x06);
  put_record(out, kBof, b);
  // One COLINFO a column, covering just that column and giving it the text XF.
  for (size_t c = 0; c < column_count; ++c) {
    b.clear();
    put16(b, static_cast<uint16_t>(c));
    put16(b, static_cast<uint16_t>(c));
    put16(b, column_width(all_rows, c));
    put16(b, kTextXf);  // new cells typed into the column stay text as well
    put16(b, 0);
    put16(b, 0);
    put_record(out, kColInfo, b);
  }
  b.clear();
  // Rows from 0 to row_count and columns from 0 to column_count, each end value one past the last
  // used.
  put32(b, 0);
  put32(b, static_cast<uint32_t>(row_count));
  put16(b, 0);
  put16(b, static_cast<uint16_t>(column_count));
  put16(b, 0);
  put_record(out, kDimensions, b);
  // Cells go out row by row, left to right. Each carries its row, column and the text XF, and a
  // LABELSST adds its string index.
  for (size_t r = 0; r < row_count; ++r) {
    for (size_t c = 0; c < cell_string[r].size(); ++c) {
      b.clear();
      // r stays below kMaxRows and c below kMaxColumns, so both fit 16 bits.
      put16(b, static_cast<uint16_t>(r));
      put16(b, static_cast<uint16_t>(c));
      put16(b, kTextXf);
      if (cell_string[r][c] < 0) {
        put_record(out, kBlank, b);
      } else {
        put32(b, static_cast<uint32_t>(cell_string[r][c]));
        put_record(out, kLabelSst, b);
      }
    }
  }
  b.clear();
  put16(b, 0x06B6);  // grid lines, headers, selected sheet
  put16(b, 0);
  put16(b, 0);
  put32(b, 0x40);
  put16(b, 0);
  put16(b, 0);
  put32(b, 0);
  put_record(out, kWindow2, b);
  // The worksheet's EOF ends the workbook stream.
  put_record(out, kEof, {});
  return out;
}

// OLE2 compound file holding one stream "Workbook" (512-byte sectors, no mini stream).
constexpr uint32_t kFreeSect = 0xFFFFFFFF;
// Special FAT values: the end of a chain, a sector holding the FAT, and a sector holding the
// DIFAT.
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFatSect = 0xFFFFFFFD;
constexpr uint32_t kDifSect = 0xFFFFFFFC;
constexpr size_t kSector = 512;

// Writes a 128-byte entry: the name as 32 UTF-16 units, zero-filled, then its byte length with the
// terminator ("Workbook", 8 units, stores 18). Then the type, colour, no siblings, `child`, zeroed
// class and times, the start sector and the size.
void put_directory_entry(std::string& out, const std::u16string& name, uint8_t type, uint32_t child,
                         uint32_t start, uint32_t size) {
  std::string e;
  for (size_t i = 0; i < 32; ++i) put16(e, i < name.size() ? name[i] : 0);
  put16(e, name.empty() ? 0 : static_cast<uint16_t>((name.size() + 1) * 2));
  e.push_back(static_cast<char>(type));
  e.push_back(type == 0 ? 0 : 1);  // black
  put32(e, kFreeSect);             // left sibling: none
  put32(e, kFreeSect);             // right sibling: none
  put32(e, child);
  e.append(16 + 4 + 8 + 8, '\0');  // class id, state bits, times
  put32(e, start);
  put32(e, size);
  put32(e, 0);
  out += e;
}

std::string compound_file(std::string stream) {
  // Streams under 4096 bytes would belong in the mini stream; padding keeps one simple layout.
  size_t padded = std::max<size_t>(4096, (stream.size() + kSector - 1) / kSector * kSector);
  stream.resize(padded, '\0');
  // Data sectors come first and are numbered from 0, so the Workbook stream starts at sector 0.
  const size_t data_sectors = padded / kSector;
  const size_t dir_sectors = 1;
  size_t fat = 1, difat = 0;
  // FAT and DIFAT sectors must map themselves too, so their counts are recomputed until they hold.
  // One FAT sector maps 128 sectors; the header lists 109 FAT sectors and each DIFAT sector 127
  // more. A 4096-byte stream gives 8 data + 1 directory + 1 FAT = 10 sectors, which needs 1 FAT
  // sector, so the loop stops at once.
  for (;;) {
    size_t total = data_sectors + dir_sectors + fat + difat;
    size_t need_fat = (total + 127) / 128;
    size_t need_difat = need_fat > 109 ? (need_fat - 109 + 126) / 127 : 0;
    if (need_fat == fat && need_difat == difat) break;
    fat = need_fat;
    difat = need_difat;
  }
  const uint32_t dir_start = static_cast<uint32_t>(data_sectors);
  const uint32_t fat_start = dir_start + static_cast<uint32_t>(dir_sectors);
  const uint32_t difat_start = fat_start + static_cast<uint32_t>(fat);

  // One entry for each slot of every FAT sector. Data sectors chain each to the next and the
  // directory is a one-sector chain. FAT and DIFAT sectors are marked as such, and the rest stay
  // free.
  std::vector<uint32_t> table(fat * 128, kFreeSect);
  for (size_t i = 0; i < data_sectors; ++i) table[i] = i + 1 < data_sectors ? uint32_t(i + 1) : kEndOfChain;
  table[dir_start] = kEndOfChain;
  for (size_t i = 0; i < fat; ++i) table[fat_start + i] = kFatSect;
  for (size_t i = 0; i < difat; ++i) table[difat_start + i] = kDifSect;

  std::string out;
  out.reserve((1 + data_sectors + dir_sectors + fat + difat) * kSector);
  const unsigned char magic[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  out.append(reinterpret_cast<const char*>(magic), 8);
  out.append(16, '\0');
  put16(out, 0x003E);
  put16(out, 0x0003);
  put16(out, 0xFFFE);
  put16(out, 9);  // 512-byte sectors
  put16(out, 6);  // 64-byte mini sectors
  out.append(6, '\0');
  put32(out, 0);  // directory sector count (unused in version 3)
  put32(out, static_cast<uint32_t>(fat));
  put32(out, dir_start);
  put32(out, 0);
  put32(out, 4096);
  put32(out, kEndOfChain);  // no mini FAT
  put32(out, 0);
  // The first DIFAT sector and the DIFAT count, or end-of-chain and 0 when the header's slots hold
  // every FAT sector.
  put32(out, difat ? difat_start : kEndOfChain);
  put32(out, static_cast<uint32_t>(difat));
  // The header's 109 slots list the first FAT sectors; unused slots are free. This fills the
  // header to exactly 512 bytes.
  for (size_t i = 0; i < 109; ++i) put32(out, i < fat ? fat_start + uint32_t(i) : kFreeSect);

  // After the 512-byte header, sectors follow their numbering: data, then directory, FAT and
  // DIFAT.
  out += stream;
  // Four 128-byte entries fill the one directory sector: the root, whose child is entry 1, then
  // Workbook at sector 0 with its padded size, then two unused entries.
  put_directory_entry(out, u"Root Entry", 5, 1, kEndOfChain, 0);
  put_directory_entry(out, u"Workbook", 2, kFreeSect, 0, static_cast<uint32_t>(padded));
  put_directory_entry(out, u"", 0, kFreeSect, 0, 0);
  put_directory_entry(out, u"", 0, kFreeSect, 0, 0);
  // fat * 128 entries of 4 bytes fill the FAT sectors exactly.
  for (uint32_t v : table) put32(out, v);
  // Each DIFAT sector lists FAT sectors from the 110th on, 127 at a time, and ends with the next
  // DIFAT sector or end-of-chain.
  for (size_t d = 0; d < difat; ++d) {
    for (size_t i = 0; i < 127; ++i) {
      size_t f = 109 + d * 127 + i;
      put32(out, f < fat ? fat_start + uint32_t(f) : kFreeSect);
    }
    put32(out, d + 1 < difat ? difat_start + uint32_t(d + 1) : kEndOfChain);
  }
  return out;
}

}  // namespace

std::string build_text_workbook(const SheetRows& rows, const std::string& sheet_name) {
  return compound_file(workbook_stream(rows, sheet_name));
}

// Returns only whether the atomic write succeeded.
bool write_text_workbook(const std::filesystem::path& file, const SheetRows& rows) {
  const std::string bytes = build_text_workbook(rows);
  return write_file_atomically(file, bytes).ok;
}

}  // namespace kestrova
