/*
 * Writes and reads a run journal made of frames, each a length and CRC-32 before its payload.
 * journal_header_frame and journal_entry_frame encode payloads with the put_ helpers, and
 * read_run_journal checks the magic, parses the header through PayloadReader, then reads entries
 * until a frame fails, keeping only those whose row is still open and whose image files have their
 * recorded sizes. RunJournalWriter must be opened with create or reopen (at the read's
 * valid_bytes) before append adds one entry at a time. The run note records where the journal of
 * the current run lies.
 */
#include "generate/run_journal.h"

#include <boost/crc.hpp>
#include <cstring>
#include <optional>
#include <system_error>
#include <unordered_map>

#include "base/atomic_file.h"
#include "base/platform.h"
#include "base/system_error_text.h"
#include "settings/rules_file.h"
#include "settings/settings_store.h"

namespace kestrova {
namespace {

// A frame longer than this is damage, not an entry (a record with its description is a few
// hundred kilobytes at most).
constexpr uint32_t kMaxFrameBytes = 64u << 20;
// The first payload byte tells a header from an entry, so a frame of one kind never parses as the
// other.
constexpr char kHeaderTag = 'H';
constexpr char kEntryTag = 'E';

uint32_t crc32_of(std::string_view bytes) {
  boost::crc_32_type crc;
  crc.process_bytes(bytes.data(), bytes.size());
  return crc.checksum();
}

void put_u32(std::string& out, uint32_t v) {
  // Little-endian: 0x01020304 is written as bytes 04 03 02 01.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

uint32_t get_u32(const char* p) {
  uint32_t v = 0;
  // Reads the four bytes put_u32 wrote; `p` must have at least four bytes left.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

void put_string(std::string& out, std::string_view s) {
  put_u32(out, static_cast<uint32_t>(s.size()));
  out.append(s);
}

void put_row(std::string& out, const ItemRow& row) {
  put_string(out, row.name);
  put_string(out, row.price);
  put_string(out, row.address);
  put_string(out, row.id);
}

// The 8-byte prefix is the payload length and its CRC-32, the layout frame_at checks.
std::string frame(std::string_view payload) {
  std::string out;
  out.reserve(payload.size() + 8);
  put_u32(out, static_cast<uint32_t>(payload.size()));
  put_u32(out, crc32_of(payload));
  out.append(payload);
  return out;
}

// Reads a payload front to back; any read past its end makes it bad.
class PayloadReader {
 public:
  // Once a read fails, every later read returns 0 or empty and ok() stays false, so callers may
  // read a whole layout and check once.
  explicit PayloadReader(std::string_view bytes) : bytes_(bytes) {}
  bool ok() const { return ok_; }
  bool at_end() const { return pos_ == bytes_.size(); }
  uint32_t u32() {
    if (!ok_ || bytes_.size() - pos_ < 4) return fail();
    const uint32_t v = get_u32(bytes_.data() + pos_);
    pos_ += 4;
    return v;
  }
  char tag() {
    // A failed tag reads as '\0', which matches neither kHeaderTag nor kEntryTag.
    if (!ok_ || pos_ >= bytes_.size()) return static_cast<char>(fail());
    return bytes_[pos_++];
  }
  std::string string() {
    const uint32_t n = u32();
    // Checking `n` against the bytes left stops a damaged length from reading past the payload.
    if (!ok_ || bytes_.size() - pos_ < n) {
      fail();
      return {};
    }
    std::string s(bytes_.substr(pos_, n));
    pos_ += n;
    return s;
  }
  ItemRow row() {
    ItemRow r;
    // Same field order as put_row.
    r.name = string();
    r.price = string();
    r.address = string();
    r.id = string();
    return r;
  }

 private:
  uint32_t fail() {
    ok_ = false;
    return 0;
  }
  std::string_view bytes_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// The options as the settings table stores them: their number, then key and stored text each.
void put_settings(std::string& out, const LiveSettings& s) {
  const auto table = generation_setting_table();
  put_u32(out, static_cast<uint32_t>(table.size()));
  for (const Setting<LiveSettings>& setting : table) {
    put_string(out, setting.key);
    put_string(out, setting.access.get(s));
  }
}

bool read_settings(PayloadReader& r, LiveSettings& s) {
  const uint32_t count = r.u32();
  // The loop stops as soon as the reader fails, so a damaged large count cannot run long.
  for (uint32_t i = 0; i < count && r.ok(); ++i) {
    const std::string key = r.string();
    const std::string text = r.string();
    const Setting<LiveSettings>* setting = generation_setting(key);
    if (!setting) continue;  // a key a later version added
    // A value equal to the setting's unset number is taken without the range check; any other
    // value out of range rejects the whole header.
    const bool unset = setting->unset >= 0 && text == std::to_string(setting->unset);
    if (!unset && !setting_value(setting->type, setting->min, setting->max, text)) return false;
    setting->access.set(s, text);
  }
  return r.ok();
}

// The first layout: kind as 0 (Business Assistant) or 1, then the other options in a fixed order.
bool read_settings_v1(PayloadReader& r, LiveSettings& s) {
  const uint32_t kind = r.u32();
  s.download_description_images = r.u32() != 0;
  s.taobao_only = r.u32() != 0;
  const uint32_t failed = r.u32();
  const uint32_t links = r.u32();
  s.replacement_link = r.string();
  s.image_parallel = static_cast<int>(r.u32());
  // All fields are read first and checked at once; the casts to the enums come only after kind ≤ 1
  // and both handlings ≤ 3.
  if (!r.ok() || kind > 1 || failed > 3 || links > 3) return false;
  s.output_kind = kind == 0 ? OutputKind::BusinessAssistant : OutputKind::TaobaoAssistant;
  s.failed_image_handling = static_cast<FailedImageHandling>(failed);
  s.hyperlink_handling = static_cast<HyperlinkHandling>(links);
  return true;
}

// The export rules a run began with, after the list file; a run without rules writes nothing, so
// its journal reads as before the rules existed.
void put_rules(std::string& out, const ExportRules& rules) {
  auto entries = export_rule_entries(rules);
  // Which items were added to the list is no part of the run: the journal keeps the keys it has
  // always had, so a journal reads the same to every version.
  std::erase_if(entries, [](const auto& entry) { return entry.first == "skip_copied"; });
  put_u32(out, static_cast<uint32_t>(entries.size()));
  for (const auto& [key, value] : entries) {
    put_string(out, key);
    put_string(out, value);
  }
  put_string(out, rules.source);
}

bool read_rules(PayloadReader& r, ExportRules& rules) {
  // Starts from default rules marked present, so keys absent from the journal keep their defaults.
  rules = ExportRules{};
  rules.present = true;
  const uint32_t count = r.u32();
  for (uint32_t i = 0; i < count && r.ok(); ++i) {
    const std::string key = r.string();
    const std::string value = r.string();
    // set_export_rule returning text means a rejected key or value, and the header is then
    // refused.
    if (r.ok() && !set_export_rule(rules, key, value).empty()) return false;
  }
  rules.source = r.string();
  return r.ok();
}

bool parse_header(std::string_view payload, int version, JournalHeader& h) {
  PayloadReader r(payload);
  if (r.tag() != kHeaderTag) return false;
  h.save_path = r.string();
  // Version 1 journals use the fixed option row; version 2 the key and text pairs.
  if (!(version == 1 ? read_settings_v1(r, h.settings) : read_settings(r, h.settings))) return false;
  const uint32_t rows = r.u32();
  // Each row takes at least 16 bytes, so a count above the payload size is damage; this also
  // bounds the reserve.
  if (!r.ok() || rows > payload.size()) return false;
  h.rows.reserve(rows);
  for (uint32_t i = 0; i < rows && r.ok(); ++i) h.rows.push_back(r.row());
  // List file and rules are optional trailing parts: a header ending after the rows still parses,
  // but anything left over afterwards fails it.
  if (r.ok() && !r.at_end()) h.list_file = r.string();
  if (r.ok() && !r.at_end() && !read_rules(r, h.settings.rules)) return false;
  return r.ok() && r.at_end();
}

bool parse_entry(std::string_view payload, JournalEntry& e) {
  PayloadReader r(payload);
  if (r.tag() != kEntryTag) return false;
  e.row = r.row();
  e.record = r.string();
  const uint32_t files = r.u32();
  if (!r.ok() || files > payload.size()) return false;
  for (uint32_t i = 0; i < files && r.ok(); ++i) {
    JournalImage image;
    image.file = r.string();
    const uint64_t low = r.u32();
    // Image size is stored as two halves, low first, matching journal_entry_frame.
    image.size = low | (static_cast<uint64_t>(r.u32()) << 32);
    e.images.push_back(std::move(image));
  }
  return r.ok() && r.at_end();
}

// The payload of the frame at `pos`, or nullopt when the frame is cut short (`cut_short` then
// says so) or damaged.
std::optional<std::string_view> frame_at(std::string_view bytes, size_t pos, size_t& next,
                                         bool* cut_short = nullptr) {
  if (cut_short) *cut_short = false;
  // Fewer than 8 bytes left is a torn write, reported through cut_short; `pos` must not be past
  // the end.
  if (bytes.size() - pos < 8) {
    if (cut_short) *cut_short = true;
    return std::nullopt;
  }
  const uint32_t length = get_u32(bytes.data() + pos);
  const uint32_t crc = get_u32(bytes.data() + pos + 4);
  // An oversized length is damage, not a cut, so cut_short stays false.
  if (length > kMaxFrameBytes) return std::nullopt;
  if (bytes.size() - pos - 8 < length) {
    if (cut_short) *cut_short = true;
    return std::nullopt;
  }
  std::string_view payload = bytes.substr(pos + 8, length);
  if (crc32_of(payload) != crc) return std::nullopt;
  // `next` is set only on success, so a caller's position is never moved past a bad frame.
  next = pos + 8 + length;
  return payload;
}

std::string system_error(int err) { return system_error_text(err); }

bool images_intact(const std::filesystem::path& folder, const JournalEntry& entry) {
  for (const JournalImage& image : entry.images) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(folder / image.file, ec);
    // A missing file or a size other than the recorded one counts as not intact.
    if (ec || size != image.size) return false;
  }
  return true;
}

}  // namespace

std::filesystem::path journal_path_for(const std::filesystem::path& save_path) {
  // Appends to the whole name: "out.csv" becomes "out.csv.journal".
  std::filesystem::path p = save_path;
  p += ".journal";
  return p;
}

std::string journal_header_frame(const JournalHeader& h) {
  std::string p(1, kHeaderTag);
  put_string(p, h.save_path);
  put_settings(p, h.settings);
  put_u32(p, static_cast<uint32_t>(h.rows.size()));
  for (const ItemRow& row : h.rows) put_row(p, row);
  // list_file is always written, rules only when present, so a run without rules writes no rules
  // part.
  put_string(p, h.list_file);
  if (h.settings.rules.present) put_rules(p, h.settings.rules);
  return frame(p);
}

std::string journal_entry_frame(const JournalEntry& e) {
  std::string p(1, kEntryTag);
  put_row(p, e.row);
  put_string(p, e.record);
  put_u32(p, static_cast<uint32_t>(e.images.size()));
  for (const JournalImage& image : e.images) {
    put_string(p, image.file);
    put_u32(p, static_cast<uint32_t>(image.size & 0xffffffffu));
    put_u32(p, static_cast<uint32_t>(image.size >> 32));
  }
  return frame(p);
}

JournalReadResult read_run_journal(const std::filesystem::path& file) {
  JournalReadResult result;
  std::string bytes;
  // Far above any real journal (1000 entries), below what would exhaust memory.
  if (int err = platform::read_regular_file(file, bytes, size_t{4} << 30); err != 0) {
    result.error = file.string() + "：" + system_error(err);
    return result;
  }
  // A file that is only a prefix of either magic is a header cut short, not a foreign file.
  if ((bytes.size() < kJournalMagic.size() && kJournalMagic.starts_with(bytes)) ||
      (bytes.size() < kJournalMagicV1.size() && kJournalMagicV1.starts_with(bytes))) {
    result.header_cut_short = true;
    result.error = file.string() + "：记录文件的开头不完整";
    return result;
  }
  const int version = bytes.compare(0, kJournalMagic.size(), kJournalMagic) == 0       ? 2
                      : bytes.compare(0, kJournalMagicV1.size(), kJournalMagicV1) == 0 ? 1
                                                                                       : 0;
  if (version == 0) {
    result.error = file.string() + "：不是生成记录文件";
    return result;
  }
  std::string_view all(bytes);
  // Both magics are the same length, so this offset fits either version.
  size_t pos = kJournalMagic.size();
  size_t next = 0;
  bool cut_short = false;
  auto header = frame_at(all, pos, next, &cut_short);
  if (!header || !parse_header(*header, version, result.content.header)) {
    // Only a missing header frame that was cut short counts as cut short; a bad CRC or a parse
    // failure reads as damage.
    result.header_cut_short = !header && cut_short;
    result.error =
        file.string() + (result.header_cut_short ? "：记录文件的开头不完整" : "：记录文件的开头已损坏");
    result.content = {};
    return result;
  }
  pos = next;
  JournalContent& c = result.content;
  // How many entries each row may still take: as many as the header holds of it.
  std::unordered_map<std::string, int> open_rows;
  // A row listed twice in the header may take two entries.
  for (const ItemRow& row : c.header.rows) ++open_rows[item_row_key(row)];
  while (pos < all.size()) {
    JournalEntry entry;
    auto payload = frame_at(all, pos, next);
    if (!payload || !parse_entry(*payload, entry)) {
      // A torn last write, or damage: nothing from here on is trusted; those items are done again.
      c.tail_dropped = true;
      break;
    }
    // Repeats and entries with lost images still advance pos, so valid_bytes covers them and a
    // resumed run appends after them.
    pos = next;
    auto open = open_rows.find(item_row_key(entry.row));
    if (open == open_rows.end() || open->second == 0) continue;  // a repeat, or not of this run
    if (!images_intact(file.parent_path(), entry)) {
      ++c.lost_images;
      continue;
    }
    --open->second;
    c.entries.push_back(std::move(entry));
  }
  // pos ends after the last frame that parsed, before any dropped tail.
  c.valid_bytes = pos;
  result.ok = true;
  return result;
}

std::vector<ItemRow> unfinished_rows(const JournalContent& content) {
  std::vector<ItemRow> done;
  done.reserve(content.entries.size());
  for (const JournalEntry& e : content.entries) done.push_back(e.row);
  // Each finished entry's row is handed to rows_without to be taken out of the header's rows.
  return rows_without(content.header.rows, done);
}

RunJournalWriter::~RunJournalWriter() { close(); }

std::string RunJournalWriter::create(const std::filesystem::path& file, const JournalHeader& header) {
  // Closing first lets one writer move on to a new journal.
  close();
  std::string bytes(kJournalMagic);
  bytes += journal_header_frame(header);
  // Magic and header go out in one atomic write, so the file is never left with only part of them.
  const WriteResult written = write_file_atomically(file, bytes);
  if (!written.ok) return file.string() + "：" + written.error;
  // The new name must survive a power cut too.
  std::filesystem::path folder = file.parent_path();
  int err = platform::sync_path(folder.empty() ? "." : folder);
  // Appending starts at the end of the header just written.
  if (err == 0) err = platform::open_append_file(file, false, bytes.size(), file_);
  if (err != 0) {
    close();
    return file.string() + "：" + system_error(err);
  }
  return {};
}

std::string RunJournalWriter::reopen(const std::filesystem::path& file, uint64_t valid_bytes) {
  close();
  // valid_bytes from read_run_journal is where appending resumes.
  if (int err = platform::open_append_file(file, false, valid_bytes, file_); err != 0)
    return file.string() + "：" + system_error(err);
  return {};
}

std::string RunJournalWriter::append(const JournalEntry& entry) {
  // Needs a journal opened by create or reopen; on error the text describes only the system error,
  // without the file name.
  if (int err = platform::append_durably(file_, journal_entry_frame(entry)); err != 0)
    return system_error(err);
  return {};
}

void RunJournalWriter::close() { platform::close_append_file(file_); }

bool remove_run_journal(const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::remove(file, ec);
  return !ec;
}

bool set_aside_run_journal(const std::filesystem::path& file) {
  std::filesystem::path old = file;
  // Appends ".old" to the full journal name.
  old += ".old";
  std::error_code ec;
  std::filesystem::rename(file, old, ec);
  return !ec;
}

std::filesystem::path read_run_note(const std::filesystem::path& note) {
  std::string bytes;
  // A note that cannot be read, or is over 64 KiB, gives an empty path, the same as no run.
  if (platform::read_regular_file(note, bytes, 64 * 1024) != 0) return {};
  while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r')) bytes.pop_back();
  return platform::path_from_utf8(bytes);
}

bool write_run_note(const std::filesystem::path& note, const std::filesystem::path& journal) {
  return write_file_atomically(note, journal.string() + "\n").ok;
}

void clear_run_note(const std::filesystem::path& note) {
  std::error_code ec;
  // Errors are ignored; a note that is already gone is fine.
  std::filesystem::remove(note, ec);
}

}  // namespace kestrova
