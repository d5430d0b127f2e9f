#include "generate/run_journal.h"

#include <gtest/gtest.h>

#include <boost/crc.hpp>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "generate/package_job.h"
#include "settings/rules_file.h"
#include "support/files.h"

namespace kestrova {
namespace {

using test::read_bytes;
using test::TempFolder;
using test::write_bytes;

JournalHeader sample_header() {
  JournalHeader h;
  h.save_path = "/tmp/包/aliT1.csv";
  h.list_file = "/tmp/包/宝贝列表.txt";
  h.settings.output_kind = OutputKind::BusinessAssistant;
  h.settings.download_description_images = true;
  h.settings.failed_image_handling = FailedImageHandling::RetryThenDelete;
  h.settings.hyperlink_handling = HyperlinkHandling::Replace;
  h.settings.replacement_link = "http://例.cn/";
  h.settings.image_parallel = 3;
  for (int i = 1; i <= 4; ++i)
    h.rows.push_back(ItemRow{"宝贝 " + std::to_string(i), "9.9", "http://x/" + std::to_string(i),
                             std::to_string(1000 + i)});
  h.rows.push_back(h.rows[1]);  // a row listed twice is two items
  return h;
}

void expect_same_header(const JournalHeader& a, const JournalHeader& b) {
  EXPECT_EQ(a.rows, b.rows);
  EXPECT_EQ(a.save_path, b.save_path);
  EXPECT_EQ(a.settings.output_kind, b.settings.output_kind);
  EXPECT_EQ(a.settings.download_description_images, b.settings.download_description_images);
  EXPECT_EQ(a.settings.taobao_only, b.settings.taobao_only);
  EXPECT_EQ(a.settings.failed_image_handling, b.settings.failed_image_handling);
  EXPECT_EQ(a.settings.hyperlink_handling, b.settings.hyperlink_handling);
  EXPECT_EQ(a.settings.replacement_link, b.settings.replacement_link);
  EXPECT_EQ(a.settings.image_parallel, b.settings.image_parallel);
  EXPECT_EQ(a.list_file, b.list_file);
}

JournalEntry entry_for(const ItemRow& row, const std::string& record) {
  return JournalEntry{row, record, {}};
}

// A journal written through the writer, as the run writes it.
std::string write_journal(const std::filesystem::path& file, const JournalHeader& h,
                          const std::vector<JournalEntry>& entries) {
  RunJournalWriter w;
  EXPECT_EQ(w.create(file, h), "");
  for (const auto& e : entries) EXPECT_EQ(w.append(e), "");
  w.close();
  return read_bytes(file);
}

TEST(RunJournal, WhatIsWrittenReadsBackAndNamesTheUnfinishedRows) {
  TempFolder dir;
  const auto file = dir / "aliT1.csv.journal";
  const JournalHeader h = sample_header();
  // Quotes as placeholders, line breaks and a NUL byte in a record come back as they were.
  const std::vector<JournalEntry> entries = {entry_for(h.rows[1], std::string("|*|a|*|,\r\nb\0c", 14)),
                                             entry_for(h.rows[3], "r4\r\n")};
  write_journal(file, h, entries);
  const JournalReadResult r = read_run_journal(file);
  ASSERT_TRUE(r.ok) << r.error;
  expect_same_header(r.content.header, h);
  EXPECT_EQ(r.content.entries, entries);
  EXPECT_FALSE(r.content.tail_dropped);
  EXPECT_EQ(r.content.valid_bytes, std::filesystem::file_size(file));
  // Row 2 appears twice and finished once: one copy is still to do.
  EXPECT_EQ(unfinished_rows(r.content), (std::vector<ItemRow>{h.rows[0], h.rows[2], h.rows[4]}));
}

// Leaving copied items out of the list is no part of a run: a journal holds the same keys with it.
TEST(RunJournal, SkipCopiedLeavesTheJournalAsItWas) {
  TempFolder dir;
  JournalHeader h = sample_header();
  h.settings.rules = parse_export_rules("[RULES]\nprice_add=1\nskip_duplicates=1", "rules.ini").rules;
  const std::string without = write_journal(dir / "a.journal", h, {});
  h.settings.rules.skip_copied = true;
  EXPECT_EQ(write_journal(dir / "b.journal", h, {}), without);
  EXPECT_EQ(without.find("skip_copied"), std::string::npos);
  const JournalReadResult r = read_run_journal(dir / "b.journal");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.content.header.settings.rules.price_add_cents, 100);
}

// Every way the last entry can be cut short or spoilt: the entries before it survive, it is dropped,
// and a reopened writer appends after the last whole entry.
TEST(RunJournal, ATornOrDamagedLastEntryIsDroppedAtEveryByte) {
  TempFolder dir;
  const auto file = dir / "j.journal";
  const JournalHeader h = sample_header();
  const std::vector<JournalEntry> first = {entry_for(h.rows[0], "one\r\n")};
  const std::string whole_first = write_journal(file, h, first);
  const std::string last = journal_entry_frame(entry_for(h.rows[2], "two, a longer record\r\n"));

  struct Case {
    std::string name;
    std::string tail;
  };
  std::vector<Case> cases;
  for (size_t cut = 1; cut < last.size(); ++cut)
    cases.push_back({"cut at " + std::to_string(cut), last.substr(0, cut)});
  for (size_t at :
       {size_t{0}, size_t{3}, size_t{4}, size_t{7}, size_t{8}, last.size() / 2, last.size() - 1}) {
    std::string spoilt = last;
    spoilt[at] = static_cast<char>(spoilt[at] ^ 0x40);
    cases.push_back({"byte " + std::to_string(at) + " changed", spoilt});
  }
  cases.push_back({"zeros after a crash", std::string(40, '\0')});
  cases.push_back({"length past any entry", std::string("\xff\xff\xff\x7f\0\0\0\0", 8)});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(file, whole_first + c.tail);
    const JournalReadResult r = read_run_journal(file);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.content.entries, first);
    EXPECT_TRUE(r.content.tail_dropped);
    EXPECT_EQ(r.content.valid_bytes, whole_first.size());
  }

  // Going on after a torn tail: the torn bytes are gone, the new entry follows the good one.
  write_bytes(file, whole_first + last.substr(0, 5));
  RunJournalWriter w;
  ASSERT_EQ(w.reopen(file, read_run_journal(file).content.valid_bytes), "");
  const JournalEntry next = entry_for(h.rows[4], "three\r\n");
  ASSERT_EQ(w.append(next), "");
  w.close();
  const JournalReadResult r = read_run_journal(file);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.content.entries, (std::vector<JournalEntry>{first[0], next}));
  EXPECT_FALSE(r.content.tail_dropped);
}

TEST(RunJournal, ABadBeginningIsAClearError) {
  TempFolder dir;
  const auto file = dir / "j.journal";
  const std::string good = write_journal(file, sample_header(), {});
  const size_t header_end = good.size();
  const size_t magic = kJournalMagic.size();
  struct Case {
    const char* name;
    std::string bytes;
    const char* error;
  };
  std::string spoilt_header = good;
  spoilt_header[magic + 12] = static_cast<char>(spoilt_header[magic + 12] ^ 1);
  const Case cases[] = {
      {"a list file", "名称||1||2||3\r\n", "不是生成记录文件"},
      {"header checksum wrong", spoilt_header, "开头已损坏"},
      {"an entry frame where the header belongs",
       std::string(kJournalMagic) + journal_entry_frame(entry_for(sample_header().rows[0], "x")),
       "开头已损坏"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(file, c.bytes);
    const JournalReadResult r = read_run_journal(file);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.header_cut_short);
    EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    EXPECT_NE(r.error.find(file.string()), std::string::npos) << r.error;
  }
  // Cut anywhere before its first part is whole (a kill while it was made): a run with nothing
  // finished, told apart from damage.
  for (size_t cut = 0; cut < header_end; ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    write_bytes(file, good.substr(0, cut));
    const JournalReadResult r = read_run_journal(file);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.header_cut_short);
    EXPECT_TRUE(r.content.header.rows.empty());
    EXPECT_TRUE(r.content.entries.empty());
  }
  const JournalReadResult missing = read_run_journal(dir / "none.journal");
  EXPECT_FALSE(missing.ok);
  EXPECT_FALSE(missing.error.empty());
}

// An entry stands for its images only while they are there as they were written.
TEST(RunJournal, AnEntryWhoseImagesDidNotSurviveIsLeftOut) {
  TempFolder dir;
  const auto file = dir / "aliT1.csv.journal";
  const JournalHeader h = sample_header();
  std::filesystem::create_directories(dir / "aliT1" / "标题");
  std::vector<JournalEntry> entries;
  for (size_t i = 0; i < 4; ++i) {
    JournalEntry e = entry_for(h.rows[i], "r" + std::to_string(i));
    const std::string main = "aliT1/" + h.rows[i].id + ".ali";
    const std::string desc = "aliT1/标题/" + h.rows[i].id + ".jpg";
    write_bytes(dir / main, std::string(100 + i, 'm'));
    write_bytes(dir / desc, "");  // a failed download is an empty file, and that is what it was
    e.images = {{main, 100 + i}, {desc, 0}};
    entries.push_back(e);
  }
  write_journal(file, h, entries);
  std::filesystem::remove(dir / ("aliT1/" + h.rows[1].id + ".ali"));  // gone
  write_bytes(dir / ("aliT1/" + h.rows[2].id + ".ali"), "");          // cut short by a power cut
  const JournalReadResult r = read_run_journal(file);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.content.entries, (std::vector<JournalEntry>{entries[0], entries[3]}));
  EXPECT_EQ(r.content.lost_images, 2);
  EXPECT_FALSE(r.content.tail_dropped);
  EXPECT_EQ(unfinished_rows(r.content), (std::vector<ItemRow>{h.rows[1], h.rows[2], h.rows[4]}));
}

// An entry written twice (a last entry repeated after a crash) is one item: each row takes its first
// entries only, as many as the header lists it.
TEST(RunJournal, EachRowTakesItsFirstEntriesOnly) {
  TempFolder dir;
  const auto file = dir / "j.journal";
  const JournalHeader h = sample_header();  // rows[1] is listed twice, as rows[4]
  const JournalEntry a = entry_for(h.rows[0], "a1\r\n");
  const JournalEntry b1 = entry_for(h.rows[1], "b1\r\n");
  const JournalEntry b2 = entry_for(h.rows[1], "b2\r\n");
  const JournalEntry stranger = entry_for(ItemRow{"x", "1", "http://x/", "777"}, "x\r\n");
  write_journal(file, h, {a, b1, a, entry_for(h.rows[0], "a2\r\n"), stranger, b2, b2});
  const JournalReadResult r = read_run_journal(file);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.content.entries, (std::vector<JournalEntry>{a, b1, b2}));
  EXPECT_EQ(unfinished_rows(r.content), (std::vector<ItemRow>{h.rows[2], h.rows[3]}));
  EXPECT_EQ(r.content.valid_bytes, std::filesystem::file_size(file));
}

// The first part goes to its place whole: making a journal over a file that was there replaces it
// in one step and leaves no temporary file behind.
TEST(RunJournal, CreateReplacesInOneStepAndLeavesNothingElse) {
  TempFolder dir;
  const auto file = dir / "j.journal";
  write_bytes(file, "an old, spoilt journal");
  const std::string bytes = write_journal(file, sample_header(), {});
  EXPECT_EQ(bytes.substr(0, kJournalMagic.size()), kJournalMagic);
  EXPECT_TRUE(read_run_journal(file).ok);
  EXPECT_EQ(test::files_below(dir.path()), (std::set<std::string>{"j.journal"}));
}

// A journal written before the list file was recorded still reads, with no list file.
TEST(RunJournal, AJournalWithoutItsListFileStillReads) {
  TempFolder dir;
  const auto file = dir / "j.journal";
  JournalHeader h = sample_header();
  h.list_file.clear();
  std::string bytes = write_journal(file, h, {});
  // Today's header ends in the list file's length (0); before, the rows ended it.
  const size_t header_at = kJournalMagic.size();
  std::string payload = bytes.substr(header_at + 8, bytes.size() - header_at - 8 - 4);
  std::string old(kJournalMagic);
  for (uint32_t v : {static_cast<uint32_t>(payload.size()), 0u}) {
    for (int i = 0; i < 4; ++i) old.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  }
  boost::crc_32_type crc;
  crc.process_bytes(payload.data(), payload.size());
  const uint32_t sum = crc.checksum();
  for (int i = 0; i < 4; ++i) old[header_at + 4 + i] = static_cast<char>((sum >> (8 * i)) & 0xff);
  old += payload;
  old += journal_entry_frame(entry_for(h.rows[0], "r\r\n"));
  write_bytes(file, old);
  const JournalReadResult r = read_run_journal(file);
  ASSERT_TRUE(r.ok) << r.error;
  expect_same_header(r.content.header, h);
  EXPECT_EQ(r.content.entries.size(), 1u);
}

// What a front end asks before going on: the counts for its question, the run's list and settings;
// 否 keeps the journal as ".old".
TEST(UnfinishedRun, TheQuestionCountsTheRunAndNoSetsItAside) {
  TempFolder dir;
  const auto save = dir / "aliT1.csv";
  EXPECT_FALSE(inspect_unfinished_run(save).found);
  const JournalHeader h = sample_header();
  write_journal(journal_path_for(save), h, {entry_for(h.rows[0], "a\r\n"), entry_for(h.rows[2], "c\r\n")});
  UnfinishedRun run = inspect_unfinished_run(save);
  ASSERT_TRUE(run.found && run.usable) << run.error;
  EXPECT_EQ(run.finished, 2u);
  EXPECT_EQ(run.total, 5u);
  EXPECT_EQ(run.list_file, h.list_file);
  EXPECT_EQ(run.settings.output_kind, OutputKind::BusinessAssistant);
  EXPECT_EQ(resume_question(run), "上次生成未完成（已完成 2 / 共 5 个宝贝），是否继续？");
  EXPECT_EQ(settings_not_used(run.settings, run.settings), std::vector<std::string>{});
  LiveSettings now = run.settings;
  now.output_kind = OutputKind::TaobaoAssistant;
  now.image_parallel = 4;
  EXPECT_EQ(settings_not_used(run.settings, now), (std::vector<std::string>{"--kind", "--image-parallel"}));
  ASSERT_TRUE(set_aside_unfinished_run(run));
  EXPECT_FALSE(inspect_unfinished_run(save).found);
  EXPECT_TRUE(std::filesystem::exists(dir / "aliT1.csv.journal.old"));

  write_bytes(journal_path_for(save), std::string(kJournalMagic).substr(0, 9));
  run = inspect_unfinished_run(save);
  EXPECT_TRUE(run.found);
  EXPECT_FALSE(run.usable);
  EXPECT_TRUE(run.header_cut_short);
}

TEST(RunJournal, SetAsideKeepsItAsOldAndRemoveTakesItAway) {
  TempFolder dir;
  const auto file = journal_path_for(dir / "aliT1.csv");
  EXPECT_EQ(file, dir / "aliT1.csv.journal");
  const std::string bytes = write_journal(file, sample_header(), {});
  write_bytes(dir / "aliT1.csv.journal.old", "an older one");
  ASSERT_TRUE(set_aside_run_journal(file));
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(read_bytes(dir / "aliT1.csv.journal.old"), bytes);
  write_journal(file, sample_header(), {});
  EXPECT_TRUE(remove_run_journal(file));
  EXPECT_FALSE(std::filesystem::exists(file));
}

// A journal of the first layout, as the version before the settings table wrote it: the options
// were a fixed row of numbers with the output kind as 0 (Business Assistant) or 1 (Taobao).
std::string u32(uint32_t v) {
  std::string b;
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  return b;
}
std::string str(const std::string& s) { return u32(static_cast<uint32_t>(s.size())) + s; }
std::string v1_journal(uint32_t kind_ordinal, const std::string& record) {
  std::string header = "H" + str("/tmp/包/aliT1.csv") + u32(kind_ordinal) + u32(1) + u32(0) + u32(3) +
                       u32(3) + str("http://例.cn/") + u32(3) + u32(2);
  for (const char* id : {"1001", "1002"}) header += str("宝贝") + str("9.9") + str("http://x/") + str(id);
  auto frame = [](const std::string& payload) {
    boost::crc_32_type crc;
    crc.process_bytes(payload.data(), payload.size());
    return u32(static_cast<uint32_t>(payload.size())) + u32(crc.checksum()) + payload;
  };
  const std::string entry =
      "E" + str("宝贝") + str("9.9") + str("http://x/") + str("1002") + str(record) + u32(0);
  return "KESTROVA RUN JOURNAL 1\n" + frame(header) + frame(entry);
}

TEST(RunJournal, AJournalOfTheFirstLayoutIsStillRead) {
  const struct {
    uint32_t ordinal;
    OutputKind kind;
  } cases[] = {{0, OutputKind::BusinessAssistant}, {1, OutputKind::TaobaoAssistant}};
  for (const auto& c : cases) {
    TempFolder dir;
    const auto file = dir.path() / "old.csv.journal";
    write_bytes(file, v1_journal(c.ordinal, "row|*|"));
    const JournalReadResult read = read_run_journal(file);
    ASSERT_TRUE(read.ok) << read.error;
    const LiveSettings& s = read.content.header.settings;
    EXPECT_EQ(s.output_kind, c.kind);
    EXPECT_TRUE(s.download_description_images);
    EXPECT_FALSE(s.taobao_only);
    EXPECT_EQ(s.failed_image_handling, FailedImageHandling::RetryThenDelete);
    EXPECT_EQ(s.hyperlink_handling, HyperlinkHandling::Replace);
    EXPECT_EQ(s.replacement_link, "http://例.cn/");
    EXPECT_EQ(s.image_parallel, 3);
    ASSERT_EQ(read.content.entries.size(), 1u);
    EXPECT_EQ(read.content.entries[0].record, "row|*|");
    ASSERT_EQ(unfinished_rows(read.content).size(), 1u);
    EXPECT_EQ(unfinished_rows(read.content)[0].id, "1001");
  }
  // An ordinal past the two kinds is damage, not a guess.
  TempFolder dir;
  write_bytes(dir.path() / "bad.journal", v1_journal(2, "x"));
  EXPECT_FALSE(read_run_journal(dir.path() / "bad.journal").ok);
}

TEST(RunJournal, OptionsAreStoredByKeyWithTheirStoredNumbers) {
  TempFolder dir;
  const auto file = dir.path() / "a.csv.journal";
  JournalHeader h = sample_header();
  // Nothing chosen yet is a state a run can start in; it comes back as it was.
  h.settings.failed_image_handling = FailedImageHandling::Unset;
  h.settings.hyperlink_handling = HyperlinkHandling::Unset;
  const std::string bytes = write_journal(file, h, {});
  EXPECT_NE(bytes.find(str("type") + str("4")), std::string::npos);
  const JournalReadResult read = read_run_journal(file);
  ASSERT_TRUE(read.ok) << read.error;
  expect_same_header(h, read.content.header);

  // A value no setting can hold is damage.
  std::string bad = bytes;
  const size_t at = bad.find(str("type") + str("4"));
  bad[at + 12] = '7';  // length and key, length, then the value
  const std::string payload = bad.substr(kJournalMagic.size() + 8);
  boost::crc_32_type crc;
  crc.process_bytes(payload.data(), payload.size());
  bad.replace(kJournalMagic.size() + 4, 4, u32(crc.checksum()));
  write_bytes(file, bad);
  EXPECT_FALSE(read_run_journal(file).ok);
}

}  // namespace
}  // namespace kestrova
