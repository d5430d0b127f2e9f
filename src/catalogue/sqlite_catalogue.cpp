// The catalogue in one SQLite file. Its schema, as the sqlite3 shell shows it
// (".schema"), is described in docs/catalogue.md; every step from an older file
// is in kMigrations.
#include <sqlite3.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/system_error_text.h"
#include "catalogue/catalogue_store.h"

namespace kestrova {

namespace {

// "KSTR": tells our file from any other SQLite database.
constexpr int kApplicationId = 0x4B535452;
// How long a writer waits for the other program (window or console) to finish
// its transaction.
constexpr int kBusyTimeoutMs = 10000;

// Each step takes the file from the version before it to its own; step i makes
// version i + 1. Never change a step once released: add the next one.
const char* const kMigrations[] = {
    // 1: the first catalogue.
    R"sql(
CREATE TABLE offers (
  offer_id       TEXT PRIMARY KEY,
  source_address TEXT NOT NULL,
  shop           TEXT NOT NULL,
  first_copied   TEXT NOT NULL,
  last_copied    TEXT NOT NULL,
  last_checked   TEXT,
  last_outcome   TEXT
) WITHOUT ROWID;
CREATE TABLE snapshots (
  offer_id       TEXT NOT NULL REFERENCES offers(offer_id) ON DELETE CASCADE,
  role           TEXT NOT NULL CHECK (role IN ('copied', 'seen')),
  title          TEXT NOT NULL,
  price          TEXT NOT NULL,
  price_ranges   TEXT NOT NULL,
  retail_price   TEXT NOT NULL,
  amount_on_sale INTEGER NOT NULL,
  offer_status   TEXT NOT NULL,
  gmt_modified   TEXT NOT NULL,
  main_images    TEXT NOT NULL,
  PRIMARY KEY (offer_id, role)
) WITHOUT ROWID;
CREATE TABLE skus (
  offer_id       TEXT NOT NULL,
  role           TEXT NOT NULL,
  position       INTEGER NOT NULL,
  spec_id        TEXT NOT NULL,
  price          TEXT NOT NULL,
  can_book_count INTEGER NOT NULL,
  attributes     TEXT NOT NULL,
  PRIMARY KEY (offer_id, role, position),
  FOREIGN KEY (offer_id, role) REFERENCES snapshots(offer_id, role) ON DELETE CASCADE
) WITHOUT ROWID;
CREATE TABLE packages (
  offer_id       TEXT NOT NULL REFERENCES offers(offer_id) ON DELETE CASCADE,
  data_file      TEXT NOT NULL,
  kind           INTEGER NOT NULL,
  written_at     TEXT NOT NULL,
  price_written  TEXT NOT NULL,
  PRIMARY KEY (offer_id, data_file, written_at)
) WITHOUT ROWID;
CREATE INDEX packages_by_file ON packages(data_file);
CREATE TABLE checks (
  check_id       INTEGER PRIMARY KEY,
  offer_id       TEXT NOT NULL REFERENCES offers(offer_id) ON DELETE CASCADE,
  checked_at     TEXT NOT NULL,
  outcome        TEXT NOT NULL,
  reason         TEXT NOT NULL
);
CREATE INDEX checks_by_offer ON checks(offer_id, checked_at);
CREATE TABLE changes (
  check_id       INTEGER NOT NULL REFERENCES checks(check_id) ON DELETE CASCADE,
  position       INTEGER NOT NULL,
  what           TEXT NOT NULL,
  before         TEXT NOT NULL,
  after          TEXT NOT NULL,
  PRIMARY KEY (check_id, position)
) WITHOUT ROWID;
)sql",
};
// The version is the number of migration steps. A new file at user_version 0 runs every step, a
// file at kSchemaVersion runs none, and a higher version is refused in judge_existing.
constexpr int kSchemaVersion = static_cast<int>(std::size(kMigrations));

std::string utf8_of(const std::filesystem::path& p) {
  // The path's UTF-8 bytes are copied into a plain std::string, so SQLite always receives a UTF-8
  // file name.
  const auto u8 = p.u8string();
  return std::string(u8.begin(), u8.end());
}

// Main images are kept one address a line.
std::string join_lines(const std::vector<std::string>& lines) {
  // join_lines and split_lines round-trip any list of addresses without newlines. An empty list
  // stores "" and reads back as no images.
  std::string out;
  for (const auto& l : lines) {
    if (!out.empty()) out += '\n';
    out += l;
  }
  return out;
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // A trailing '\n' adds no empty last element, while "a\n\nb" gives "a", "" and "b".
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// Why a call failed, as the user reads it. The system's error number says most on POSIX; Windows
// gives its own codes there, so its lines keep SQLite's text.
std::string failure_reason(sqlite3* db, int rc) {
  // Extended result codes are switched on at open, so rc may carry extra bits. The low byte is the
  // primary code tested below.
  const int primary = rc & 0xff;
  // A full disk is reported with the system's own text for ENOSPC.
  if (primary == SQLITE_FULL) return system_error_text(ENOSPC);
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) return "另一个程序一直在写它，等待超时";
  if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) return "文件已损坏";
#ifndef _WIN32
  // The system error number is used only for I/O, open and read-only failures, and only when
  // SQLite recorded one.
  if (const int err = db ? sqlite3_system_errno(db) : 0;
      err != 0 && (primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN || primary == SQLITE_READONLY))
    return system_error_text(err);
#endif
  // Reached on Windows, or when no system error number was recorded.
  if (primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN) return "文件或所在文件夹是只读的，无法写入";
  // For an I/O error, or with no connection, this gives the generic text of the code; otherwise
  // the connection's last message.
  return db && primary != SQLITE_IOERR ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
}

// A prepared statement with bound parameters; finalised at the end of its
// scope.
class Statement {
 public:
  // A failed prepare keeps its error in rc_. Callers must check ok() before binding or stepping.
  Statement(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return rc_ == SQLITE_OK; }
  Statement& bind(int i, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so temporaries such as catalogue_shop_of(...)
    // can be bound safely beyond their lifetime.
    sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& bind(int i, long long value) {
    sqlite3_bind_int64(stmt_, i, value);
    return *this;
  }
  Statement& bind_null(int i) {
    sqlite3_bind_null(stmt_, i);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error.
  int step() { return sqlite3_step(stmt_); }
  // Runs a statement that returns no rows, then readies it for the next use.
  int run() {
    const int rc = sqlite3_step(stmt_);
    // Reset and clearing let one prepared statement be reused for every item in a loop, and the
    // step's result code is still returned.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    // A row from a statement expected to return none still counts as done.
    return rc == SQLITE_ROW ? SQLITE_DONE : rc;
  }
  std::string text(int column) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    // A NULL column reads as an empty string, so a NULL last_checked becomes "", meaning never
    // checked. The byte count keeps any embedded NULs.
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
  }
  long long integer(int column) const { return sqlite3_column_int64(stmt_, column); }
  bool is_null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int rc_ = SQLITE_ERROR;
};

// The WHERE text of a filter over `offers o`, with its values bound in order:
// nothing the user typed becomes SQL.
struct Where {
  std::string sql;
  std::vector<std::string> values;
};

// Each part's value is pushed in the same order its part is added, so the placeholders bind in
// order. Package file and shop together give " WHERE EXISTS (…) AND o.shop = ?" with values [file,
// shop]. The ID part reads temp.wanted, which fill_wanted must fill first.
Where where_of(const CatalogueFilter& f) {
  Where w;
  std::vector<std::string> parts;
  if (!f.ids.empty()) parts.push_back("o.offer_id IN (SELECT offer_id FROM temp.wanted)");
  if (!f.package_file.empty()) {
    parts.push_back(
        "EXISTS (SELECT 1 FROM packages p WHERE p.offer_id = "
        "o.offer_id AND p.data_file = ?)");
    w.values.push_back(f.package_file);
  }
  if (!f.since.empty()) {
    // Compared as text, a day such as "YYYY-MM-DD" sorts before any "YYYY-MM-DD HH:MM:SS" time of
    // that day, so the filter means on or after that day.
    parts.push_back("o.last_copied >= ?");
    w.values.push_back(f.since);
  }
  if (!f.shop.empty()) {
    parts.push_back("o.shop = ?");
    w.values.push_back(f.shop);
  }
  if (f.status) {
    parts.push_back("o.last_outcome = ?");
    // The status is matched by the same name record_checks stores in last_outcome.
    w.values.push_back(check_outcome_name(*f.status));
  }
  for (const auto& p : parts) w.sql += (w.sql.empty() ? " WHERE " : " AND ") + p;
  return w;
}

bool filter_is_empty(const CatalogueFilter& f) {
  // The same fields where_of reads; forget uses this test to refuse a filter that would match
  // every offer.
  return f.ids.empty() && f.package_file.empty() && f.since.empty() && f.shop.empty() && !f.status;
}

// The statements that write a snapshot, prepared once for a whole record call.
struct SnapshotStatements {
  // Prepared once per record call and reused for every item in it.
  explicit SnapshotStatements(sqlite3* db)
      : replace(
            db,
            "INSERT OR REPLACE INTO snapshots (offer_id, role, title, price, price_ranges, retail_price, "
            "amount_on_sale, offer_status, gmt_modified, main_images) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        insert_new(
            db,
            "INSERT OR IGNORE INTO snapshots (offer_id, role, title, price, price_ranges, retail_price, "
            "amount_on_sale, offer_status, gmt_modified, main_images) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        clear_skus(db, "DELETE FROM skus WHERE offer_id = ? AND role = ?"),
        sku(db,
            "INSERT INTO skus (offer_id, role, position, spec_id, price, can_book_count, attributes) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)") {}
  bool ok() const { return replace.ok() && insert_new.ok() && clear_skus.ok() && sku.ok(); }
  Statement replace;
  Statement insert_new;
  Statement clear_skus;
  Statement sku;
};

class SqliteCatalogue final : public CatalogueStore {
 public:
  SqliteCatalogue(sqlite3* db, std::string name) : db_(db), name_(std::move(name)) {}
  // The store owns the connection from open_catalogue and closes it here.
  ~SqliteCatalogue() override { sqlite3_close_v2(db_); }

  StoreStatus record_copies(const std::vector<CopiedItem>& items) override {
    std::lock_guard lock(mutex_);
    // BEGIN IMMEDIATE takes the write lock at the start, so another program's writer makes this
    // one wait, up to the busy timeout, before anything is written.
    return in_transaction("BEGIN IMMEDIATE", [&] {
      Statement offer(db_,
                      "INSERT INTO offers (offer_id, source_address, shop, first_copied, "
                      "last_copied) "
                      "VALUES (?1, ?2, ?3, ?4, ?4) ON CONFLICT (offer_id) DO UPDATE SET "
                      "source_address = excluded.source_address, shop = excluded.shop, "
                      "first_copied = min(first_copied, excluded.first_copied), "
                      "last_copied = max(last_copied, excluded.last_copied)");
      Statement package(db_,
                        "INSERT OR REPLACE INTO packages (offer_id, "
                        "data_file, kind, written_at, price_written) "
                        "VALUES (?, ?, ?, ?, ?)");
      SnapshotStatements snapshots(db_);
      // A copy is a newer look at the offer than any check before it: the next check compares
      // with what the package now holds.
      Statement drop_seen_skus(db_, "DELETE FROM skus WHERE offer_id = ? AND role = 'seen'");
      Statement drop_seen(db_, "DELETE FROM snapshots WHERE offer_id = ? AND role = 'seen'");
      // Any statement that fails to prepare ends the body with an error, and in_transaction rolls
      // everything back.
      if (!offer.ok() || !package.ok() || !snapshots.ok() || !drop_seen_skus.ok() || !drop_seen.ok())
        return sqlite3_errcode(db_);
      for (const auto& item : items) {
        const std::string& id = item.snapshot.offer_id;
        int rc = offer.bind(1, id)
                     .bind(2, item.source_address)
                     .bind(3, catalogue_shop_of(item.source_address))
                     .bind(4, item.package.written_at)
                     .run();
        if (rc != SQLITE_DONE) return rc;
        // For an item whose values are unknown, the copied snapshot is written only if none
        // exists, keeping the values recorded by an earlier copy.
        if ((rc = put_snapshot(snapshots, id, "copied", item.snapshot, !item.values_known)) != SQLITE_DONE)
          return rc;
        // Deleting the seen snapshot makes entries() fall back to the copied one, so the next
        // check compares with what the package holds. Unknown values leave the seen snapshot in
        // place.
        if (item.values_known) {
          if ((rc = drop_seen_skus.bind(1, id).run()) != SQLITE_DONE) return rc;
          if ((rc = drop_seen.bind(1, id).run()) != SQLITE_DONE) return rc;
        }
        // The key is offer, file and time, so recording the same package again at the same time
        // replaces its row instead of adding another.
        rc = package.bind(1, id)
                 .bind(2, item.package.data_file)
                 .bind(3, static_cast<long long>(item.package.kind))
                 .bind(4, item.package.written_at)
                 .bind(5, item.package.price_written)
                 .run();
        if (rc != SQLITE_DONE) return rc;
      }
      // SQLITE_DONE tells in_transaction to commit.
      return SQLITE_DONE;
    });
  }

  StoreStatus record_checks(const std::vector<CheckResult>& results) override {
    std::lock_guard lock(mutex_);
    return in_transaction("BEGIN IMMEDIATE", [&] {
      // An offer forgotten while it was being checked stays forgotten.
      Statement offer(db_,
                      "UPDATE offers SET last_checked = ?, last_outcome = "
                      "? WHERE offer_id = ?");
      Statement check(db_,
                      "INSERT INTO checks (offer_id, checked_at, outcome, "
                      "reason) VALUES (?, ?, ?, ?)");
      Statement change(db_,
                       "INSERT INTO changes (check_id, position, what, "
                       "before, after) VALUES (?, ?, ?, ?, ?)");
      SnapshotStatements snapshots(db_);
      if (!offer.ok() || !check.ok() || !change.ok() || !snapshots.ok()) return sqlite3_errcode(db_);
      for (const auto& r : results) {
        int rc = offer.bind(1, r.checked_at).bind(2, check_outcome_name(r.outcome)).bind(3, r.offer_id).run();
        if (rc != SQLITE_DONE) return rc;
        // No offer row was updated when the offer has been forgotten, so no check rows are written
        // for it.
        if (sqlite3_changes(db_) == 0) continue;
        rc = check.bind(1, r.offer_id)
                 .bind(2, r.checked_at)
                 .bind(3, check_outcome_name(r.outcome))
                 .bind(4, r.reason)
                 .run();
        if (rc != SQLITE_DONE) return rc;
        // check_id is an INTEGER PRIMARY KEY, so the last inserted rowid is the new check's ID.
        const long long check_id = sqlite3_last_insert_rowid(db_);
        for (std::size_t i = 0; i < r.changes.size(); ++i) {
          const OfferChange& c = r.changes[i];
          // Position i keeps the changes in the order compare_offers made them, which history
          // reads back.
          rc = change.bind(1, check_id)
                   .bind(2, static_cast<long long>(i))
                   .bind(3, c.what)
                   .bind(4, c.before)
                   .bind(5, c.after)
                   .run();
          if (rc != SQLITE_DONE) return rc;
        }
        // Only results with an answer replace the seen snapshot; not-checked and missing results
        // leave the previous one.
        if (r.seen && (rc = put_snapshot(snapshots, r.offer_id, "seen", *r.seen)) != SQLITE_DONE) return rc;
      }
      return SQLITE_DONE;
    });
  }

  StoreStatus entries(const CatalogueFilter& filter, std::vector<CatalogueEntry>& out) override {
    std::lock_guard lock(mutex_);
    out.clear();
    // A plain BEGIN wraps the reads, so the offers, snapshots, SKUs and packages queries all see
    // the same state of the file.
    return in_transaction("BEGIN", [&] {
      // The temp table is emptied even when no IDs are given; the WHERE text refers to it only
      // when ids is not empty.
      int rc = fill_wanted(filter.ids);
      if (rc != SQLITE_DONE) return rc;
      const Where w = where_of(filter);
      std::map<std::string, std::size_t> index;
      {
        Statement s(db_, ("SELECT o.offer_id, o.source_address, "
                          "o.first_copied, o.last_copied, o.last_checked, "
                          "o.last_outcome FROM offers o" +
                          w.sql +
                          " ORDER BY o.last_checked IS NOT NULL, "
                          "o.last_checked, o.first_copied, o.offer_id")
                             .c_str());
        if (!bind_all(s, w)) return sqlite3_errcode(db_);
        while ((rc = s.step()) == SQLITE_ROW) {
          CatalogueEntry e;
          e.offer_id = s.text(0);
          e.source_address = s.text(1);
          e.first_copied = s.text(2);
          e.last_copied = s.text(3);
          e.last_checked = s.text(4);
          if (!s.is_null(5)) e.last_outcome = check_outcome_of(s.text(5));
          // index maps each offer ID to its place in out, so the later queries can attach their
          // rows to the right entry.
          index.emplace(e.offer_id, out.size());
          out.push_back(std::move(e));
        }
        if (rc != SQLITE_DONE) return rc;
      }
      // The parts of the entries found, each read for all of them at once.
      const std::string matched = " WHERE offer_id IN (SELECT o.offer_id FROM offers o" + w.sql + ")";
      const auto each_row = [&](const std::string& sql, const char* order, const auto& take) {
        Statement s(db_, (sql + matched + order).c_str());
        if (!bind_all(s, w)) return sqlite3_errcode(db_);
        int step;
        while ((step = s.step()) == SQLITE_ROW)
          if (const auto at = index.find(s.text(0)); at != index.end()) take(s, out[at->second]);
        return step;
      };
      std::map<std::string, bool> has_seen;
      rc = each_row(
          "SELECT offer_id, role, title, price, price_ranges, retail_price, amount_on_sale, offer_status, "
          "gmt_modified, main_images FROM snapshots",
          "", [&](Statement& s, CatalogueEntry& e) {
            const bool seen = s.text(1) == "seen";
            OfferSnapshot& o = seen ? e.last_seen : e.copied;
            o.offer_id = e.offer_id;
            o.title = s.text(2);
            o.price = s.text(3);
            o.price_ranges = s.text(4);
            o.retail_price = s.text(5);
            o.amount_on_sale = s.integer(6);
            o.offer_status = s.text(7);
            o.gmt_modified = s.text(8);
            o.main_images = split_lines(s.text(9));
            if (seen) has_seen[e.offer_id] = true;
          });
      if (rc != SQLITE_DONE) return rc;
      rc = each_row("SELECT offer_id, role, spec_id, price, can_book_count, attributes FROM skus",
                    " ORDER BY offer_id, role, position", [](Statement& s, CatalogueEntry& e) {
                      (s.text(1) == "seen" ? e.last_seen : e.copied)
                          .skus.push_back({s.text(2), s.text(3), s.integer(4), s.text(5)});
                    });
      if (rc != SQLITE_DONE) return rc;
      rc = each_row("SELECT offer_id, data_file, kind, written_at, price_written FROM packages",
                    " ORDER BY offer_id, written_at, data_file", [](Statement& s, CatalogueEntry& e) {
                      e.packages.push_back({s.text(1), static_cast<int>(s.integer(2)), s.text(3), s.text(4)});
                    });
      if (rc != SQLITE_DONE) return rc;
      // Until a check has seen the offer, what was last seen is what was
      // copied.
      for (auto& e : out)
        if (!has_seen.count(e.offer_id)) e.last_seen = e.copied;
      return SQLITE_DONE;
    });
  }

  StoreStatus history(const std::string& offer_id, std::vector<CheckHistoryEntry>& out) override {
    std::lock_guard lock(mutex_);
    out.clear();
    return in_transaction("BEGIN", [&] {
      Statement s(db_,
                  "SELECT c.checked_at, c.outcome, c.reason, g.what, g.before, g.after, c.check_id "
                  "FROM checks c "
                  "LEFT JOIN changes g ON g.check_id = c.check_id WHERE c.offer_id = ? "
                  "ORDER BY c.checked_at, c.check_id, g.position");
      if (!s.ok()) return sqlite3_errcode(db_);
      s.bind(1, offer_id);
      int rc;
      long long current = -1;
      while ((rc = s.step()) == SQLITE_ROW) {
        // One row per change: a new check begins where its number does.
        if (out.empty() || s.integer(6) != current) {
          CheckHistoryEntry h;
          h.checked_at = s.text(0);
          // Outcome text this program does not know reads as NotChecked.
          h.outcome = check_outcome_of(s.text(1)).value_or(CheckOutcome::NotChecked);
          h.reason = s.text(2);
          out.push_back(std::move(h));
          current = s.integer(6);
        }
        // The NULL change columns of a check without changes add nothing to it.
        if (!s.is_null(3)) out.back().changes.push_back({s.text(3), s.text(4), s.text(5)});
      }
      return rc;
    });
  }

  StoreStatus forget(const CatalogueFilter& which, int& forgotten) override {
    std::lock_guard lock(mutex_);
    forgotten = 0;
    // An empty filter would name every item: forgetting all of them is never a
    // slip of the hand.
    if (filter_is_empty(which)) return {false, "货源目录 " + name_ + "：没有指明要删除哪些商品"};
    return in_transaction("BEGIN IMMEDIATE", [&] {
      int rc = fill_wanted(which.ids);
      if (rc != SQLITE_DONE) return rc;
      const Where w = where_of(which);
      // With foreign keys on, deleting the offers row cascades to snapshots, packages, checks and
      // changes, and through snapshots to SKUs.
      Statement s(db_, ("DELETE FROM offers WHERE offer_id IN (SELECT "
                        "o.offer_id FROM offers o" +
                        w.sql + ")")
                           .c_str());
      if (!bind_all(s, w)) return sqlite3_errcode(db_);
      rc = s.run();
      // sqlite3_changes counts only the offers rows deleted by this statement, not the rows
      // removed by the cascade.
      forgotten = sqlite3_changes(db_);
      return rc;
    });
  }

  StoreStatus known_ids(const std::vector<std::string>& ids, std::vector<std::string>& known) override {
    std::lock_guard lock(mutex_);
    known.clear();
    // An empty list answers at once, without a transaction.
    if (ids.empty()) return {};
    return in_transaction("BEGIN", [&] {
      int rc = fill_wanted(ids);
      if (rc != SQLITE_DONE) return rc;
      Statement s(db_,
                  "SELECT offer_id FROM offers WHERE offer_id IN (SELECT "
                  "offer_id FROM temp.wanted)");
      if (!s.ok()) return sqlite3_errcode(db_);
      std::map<std::string, bool> held;
      while ((rc = s.step()) == SQLITE_ROW) held[s.text(0)] = true;
      // In the order asked, each once.
      for (const auto& id : ids)
        if (auto at = held.find(id); at != held.end() && at->second) {
          known.push_back(id);
          at->second = false;
        }
      return rc;
    });
  }

 private:
  template <class Body>
  StoreStatus in_transaction(const char* begin, Body&& body) {
    // If BEGIN fails, for example because the file stays busy past the timeout, the body is not
    // run.
    int rc = sqlite3_exec(db_, begin, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
      rc = body();
      // The body signals success with SQLITE_DONE or SQLITE_OK; any other code skips the commit.
      if (rc == SQLITE_DONE || rc == SQLITE_OK) rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    }
    if (rc == SQLITE_OK) return {};
    // The error text is built before the rollback, which could replace the connection's last
    // message.
    StoreStatus failed{false, error_text(rc)};
    // Autocommit is off only while a transaction is open, so a failed BEGIN leaves nothing to roll
    // back, while a failed body or COMMIT is undone.
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return failed;
  }

  std::string error_text(int rc) const {
    // Used for reads as well as writes, so every failure gets the same wording.
    return "货源目录 " + name_ + " 无法写入：" + failure_reason(db_, rc);
  }

  // `keep_existing`: a snapshot already there stays as it is.
  int put_snapshot(SnapshotStatements& st, const std::string& id, const char* role, const OfferSnapshot& o,
                   bool keep_existing = false) {
    Statement& snapshot = keep_existing ? st.insert_new : st.replace;
    Statement& clear = st.clear_skus;
    Statement& sku = st.sku;
    const std::string r = role;
    int rc = snapshot.bind(1, id)
                 .bind(2, r)
                 .bind(3, o.title)
                 .bind(4, o.price)
                 .bind(5, o.price_ranges)
                 .bind(6, o.retail_price)
                 .bind(7, o.amount_on_sale)
                 .bind(8, o.offer_status)
                 .bind(9, o.gmt_modified)
                 .bind(10, join_lines(o.main_images))
                 .run();
    if (rc != SQLITE_DONE) return rc;
    // With keep_existing, an ignored insert means a snapshot was already there, and its SKUs are
    // left as they were too.
    if (keep_existing && sqlite3_changes(db_) == 0) return SQLITE_DONE;
    // The role's SKUs are deleted and rewritten with positions from 0, so a snapshot that goes
    // from three SKUs to two leaves no stale third row.
    if ((rc = clear.bind(1, id).bind(2, r).run()) != SQLITE_DONE) return rc;
    for (std::size_t i = 0; i < o.skus.size(); ++i) {
      const SkuSnapshot& s = o.skus[i];
      rc = sku.bind(1, id)
               .bind(2, r)
               .bind(3, static_cast<long long>(i))
               .bind(4, s.spec_id)
               .bind(5, s.price)
               .bind(6, s.can_book_count)
               .bind(7, s.attributes)
               .run();
      if (rc != SQLITE_DONE) return rc;
    }
    return SQLITE_DONE;
  }

  // The IDs a question names, in a temporary table: any number of them, each
  // bound.
  int fill_wanted(const std::vector<std::string>& ids) {
    // The temp table belongs to this connection. It is created on first use and emptied at every
    // call, so IDs from an earlier question never carry over.
    int rc = sqlite3_exec(db_,
                          "CREATE TEMP TABLE IF NOT EXISTS wanted (offer_id "
                          "TEXT PRIMARY KEY); DELETE FROM temp.wanted",
                          nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return rc;
    // OR IGNORE turns duplicate IDs into one row.
    Statement s(db_, "INSERT OR IGNORE INTO temp.wanted (offer_id) VALUES (?)");
    if (!s.ok()) return sqlite3_errcode(db_);
    for (const auto& id : ids)
      if ((rc = s.bind(1, id).run()) != SQLITE_DONE) return rc;
    return SQLITE_DONE;
  }

  bool bind_all(Statement& s, const Where& w) {
    if (!s.ok()) return false;
    // Placeholders are numbered from 1 in the order where_of collected the values.
    for (std::size_t i = 0; i < w.values.size(); ++i) s.bind(static_cast<int>(i + 1), w.values[i]);
    return true;
  }

  // Guards whole transactions; FULLMUTEX at open only serialises single calls.
  std::mutex mutex_;  // one connection, one caller at a time
  sqlite3* db_;
  std::string name_;
};

// One value from a query of the file; nullopt with `rc` set when the file could
// not answer.
std::optional<long long> query_integer(sqlite3* db, const char* sql, int& rc) {
  sqlite3_stmt* s = nullptr;
  rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
  std::optional<long long> value;
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(s);
    // A query that returns no row leaves rc at SQLITE_DONE and gives nullopt.
    if (rc == SQLITE_ROW) {
      value = sqlite3_column_int64(s, 0);
      rc = SQLITE_OK;
    }
  }
  sqlite3_finalize(s);
  return value;
}

// Looks at an existing file through a read-only connection, so that nothing is
// written to a file we are about to refuse. Empty when it may be opened for
// writing.
std::string judge_existing(const std::string& utf8, const std::string& name) {
  sqlite3* db = nullptr;
  // A read-only connection means judging the file can never change it.
  int rc = sqlite3_open_v2(utf8.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  std::string error;
  const auto refuse = [&](const std::string& why) {
    error = "货源目录 " + name + " " + why + "，未做任何改动";
  };
  if (rc != SQLITE_OK) {
    refuse("无法打开：" + std::string(sqlite3_errstr(rc)));
  } else {
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // Counting the schema is the first real read; a file that is not a database fails here with
    // SQLITE_NOTADB.
    const auto tables = query_integer(db, "SELECT count(*) FROM sqlite_schema", rc);
    const int primary = rc & 0xff;
    if (!tables) {
      if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT)
        refuse("不是完好的货源目录文件（已损坏或不是 SQLite 数据库）");
      else
        refuse("无法读取：" + std::string(sqlite3_errstr(rc)));
    } else {
      const auto app = query_integer(db, "PRAGMA application_id", rc);
      const auto version = query_integer(db, "PRAGMA user_version", rc);
      if (!app || !version) {
        refuse("无法读取：" + std::string(sqlite3_errstr(rc)));
      } else if (*tables > 0 && *app != kApplicationId) {
        refuse("不是货源目录文件（是别的程序的数据库）");
      } else if (*version > kSchemaVersion) {
        refuse("由较新版本的程序建立（格式 " + std::to_string(*version) + "，本程序只认识到格式 " +
               std::to_string(kSchemaVersion) + "）");
      } else if (*tables > 0) {
        sqlite3_stmt* s = nullptr;
        std::string verdict;
        // quick_check's first row reads "ok" when it finds nothing wrong. Any other text, or a
        // failed prepare or step, refuses the file.
        if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW) {
          const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
          verdict = p ? p : "";
        }
        sqlite3_finalize(s);
        if (verdict != "ok") refuse("已损坏（完整性检查未通过）");
      }
    }
  }
  // Closing covers every path, including a failed open that still returned a handle.
  sqlite3_close_v2(db);
  return error;
}

std::string migrate(sqlite3* db, const std::string& name) {
  int rc = SQLITE_OK;
  const auto version = query_integer(db, "PRAGMA user_version", rc);
  if (!version) return "货源目录 " + name + " 无法读取：" + sqlite3_errstr(rc);
  // Each missing step runs in turn. A file at user_version 0 with one step runs kMigrations[0] and
  // ends at version 1.
  for (int v = static_cast<int>(*version); v < kSchemaVersion; ++v) {
    // The step, the file's new number and our mark are one transaction.
    const std::string sql = std::string("BEGIN IMMEDIATE;") + kMigrations[v] +
                            "PRAGMA application_id = " + std::to_string(kApplicationId) +
                            "; PRAGMA user_version = " + std::to_string(v + 1) + "; COMMIT;";
    char* message = nullptr;
    rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
      // A plain SQLITE_ERROR usually carries SQL's own message; any other code goes through
      // failure_reason.
      const std::string why = (rc & 0xff) == SQLITE_ERROR && message ? message : failure_reason(db, rc);
      sqlite3_free(message);
      // sqlite3_exec stops at the first failing statement inside the BEGIN, so ROLLBACK undoes a
      // step left half done.
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      return "货源目录 " + name + " 无法建立或升级：" + why;
    }
  }
  return {};
}

}  // namespace

std::unique_ptr<CatalogueStore> open_catalogue(const std::filesystem::path& file, std::string& error) {
  error.clear();
  const std::string utf8 = utf8_of(file);
  std::error_code ec;
  // A failure to test the path counts as not existing; the open then reports any real problem.
  const bool exists = std::filesystem::exists(file, ec);
  if (!exists) std::filesystem::create_directories(file.parent_path(), ec);  // a failure shows at the open
  if (exists && std::filesystem::is_directory(file, ec)) {
    error = "货源目录 " + utf8 + " 是一个文件夹，不是文件";
    return nullptr;
  }
  // A zero-length file is opened as a new database without being judged, and so is one whose size
  // could not be read, since ec is then set.
  if (exists && std::filesystem::file_size(file, ec) > 0 && !ec) {
    // The UTF-8 path serves as both the file to open and the name shown in messages.
    error = judge_existing(utf8, utf8);
    if (!error.empty()) return nullptr;
  }
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(utf8.c_str(), &db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    error = "货源目录 " + utf8 + " 无法打开：" + failure_reason(db, rc);
    // The handle is closed even after a failed open, because sqlite3_open_v2 may still return one.
    sqlite3_close_v2(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // Extended codes are switched on here, which is why failure_reason masks rc with 0xff.
  sqlite3_extended_result_codes(db, 1);
  // WAL lets the window and the console read while the other writes.
  char* message = nullptr;
  // foreign_keys must be turned on for each connection, since forget and the cascades rely on it.
  // synchronous NORMAL is the usual pairing with WAL.
  rc = sqlite3_exec(db,
                    "PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON; "
                    "PRAGMA synchronous = NORMAL",
                    nullptr, nullptr, &message);
  sqlite3_free(message);
  if (rc == SQLITE_OK)
    error = migrate(db, utf8);
  else
    error = "货源目录 " + utf8 + " 无法打开：" + failure_reason(db, rc);
  if (!error.empty()) {
    sqlite3_close_v2(db);
    return nullptr;
  }
  // The store takes over the connection and closes it when destroyed.
  return std::make_unique<SqliteCatalogue>(db, utf8);
}

}  // namespace kestrova
