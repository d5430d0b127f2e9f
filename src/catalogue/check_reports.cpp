/*
 * Turns check findings into the two files people read, a CSV of changes and one HTML page, each
 * written through write_file_atomically. check_finding_of builds a finding from a catalogue entry
 * and its check result, preferring what the check just saw over what was seen before.
 * check_finding_line gives the same finding as one log line. The page and the log line take their
 * change wording from describe_change and price_move_text, while the CSV writes each change's raw
 * before and after values.
 */
#include "catalogue/check_reports.h"

#include "catalogue/offer_changes.h"
#include "text/escape.h"

namespace kestrova {
namespace {

bool is_web_address(const std::string& address) {
  return address.rfind("http://", 0) == 0 || address.rfind("https://", 0) == 0;
}

// Every outcome except Gone gets the "changed" class, which the style sheet leaves uncoloured;
// only ".gone h3" turns red.
const char* outcome_class(CheckOutcome outcome) { return outcome == CheckOutcome::Gone ? "gone" : "changed"; }

}  // namespace

std::string changes_csv(const std::vector<CheckFinding>& findings) {
  std::string out =
      "\xEF\xBB\xBF"
      "offer_id,title,what,before,after,checked_at\r\n";
  // Rows come from changes, not from findings, so a finding that carries no changes adds nothing
  // to the file. The header has six columns and each row has six cells.
  for (const CheckFinding& f : findings)
    for (const OfferChange& c : f.changes)
      out += csv_cell(f.offer_id, true) + "," + csv_cell(f.title, true) + "," + csv_cell(c.what) + "," +
             csv_cell(c.before, true) + "," + csv_cell(c.after, true) + "," + csv_cell(f.checked_at) + "\r\n";
  return out;
}

// The totals line is built from counts, not from findings, so it also covers unchanged and
// unchecked items that have no finding of their own.
std::string check_report_page(const std::vector<CheckFinding>& findings, const CheckCounts& counts,
                              const std::string& checked_at) {
  std::string p =
      "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>货源检查 " +
      html_escape(checked_at) +
      "</title>\n<style>body{font:14px sans-serif;margin:16px}.item{display:flex;gap:12px;border-bottom:1px "
      "solid #ccc;padding:8px 0}img{width:120px;height:120px;object-fit:cover;background:#eee}"
      "ul{margin:4px 0;padding-left:18px}.gone h3{color:#c00}.up{color:#c00}.down{color:#080}"
      "a{color:#15c}</style></head><body>\n<h1>货源检查 " +
      html_escape(checked_at) + "</h1>\n<p>未变 " + std::to_string(counts.unchanged) + " · 有变化 " +
      std::to_string(counts.changed) + " · 已失效 " + std::to_string(counts.gone) + " · 未能检查 " +
      std::to_string(counts.not_checked) + "</p>\n";
  for (const CheckFinding& f : findings) {
    p += "<div class=\"item " + std::string(outcome_class(f.outcome)) + "\"><div>";
    if (is_web_address(f.picture)) p += "<img src=\"" + html_escape(f.picture) + "\" alt=\"\">";
    p += "</div><div><h3>" + html_escape(f.title) + "</h3><p>ID " + html_escape(f.offer_id);
    if (is_web_address(f.address))
      p += " · <a href=\"" + html_escape(f.address) + "\" rel=\"noreferrer\">货源页面</a>";
    p += " · " + html_escape(f.checked_at) + "</p><ul>";
    for (const OfferChange& c : f.changes) {
      std::string cls;
      if (c.what == "price" || c.what == "sku_price") {
        // Keeps what follows the first ':', so "3001:12.30" gives "12.30". A plain price has no
        // ':', and npos + 1 wraps to 0, so the whole text is kept.
        auto value = [](const std::string& v) { return v.substr(v.find(':') + 1); };  // "SPECID:PRICE"
        const std::string move = price_move_text(value(c.before), value(c.after));
        // price_move_text starts with the sign of the difference ("%+"), so '+' marks a rise shown
        // red and '-' a fall shown green. An empty move, where either price is not a number,
        // leaves the line without a class.
        if (!move.empty()) cls = move[0] == '+' ? " class=\"up\"" : " class=\"down\"";
      }
      p += "<li" + cls + ">" + html_escape(describe_change(c)) + "</li>";
    }
    p += "</ul></div></div>\n";
  }
  // With no findings the page still shows the totals, followed by a single line in place of the
  // item list.
  if (findings.empty()) p += "<p>没有变化。</p>\n";
  return p + "</body></html>\n";
}

WriteResult write_changes_csv(const std::filesystem::path& file, const std::vector<CheckFinding>& findings) {
  return write_file_atomically(file, changes_csv(findings));
}

WriteResult write_check_report(const std::filesystem::path& file, const std::vector<CheckFinding>& findings,
                               const CheckCounts& counts, const std::string& checked_at) {
  return write_file_atomically(file, check_report_page(findings, counts, checked_at));
}

CheckFinding check_finding_of(const CatalogueEntry& entry, const CheckResult& result) {
  // When the check got no offer back (gone by an error answer, or not checked), seen is empty and
  // the entry's last seen snapshot stands in.
  const OfferSnapshot& latest = result.seen ? *result.seen : entry.last_seen;
  CheckFinding f;
  f.offer_id = entry.offer_id;
  // The fallback is made field by field: a seen snapshot with an empty title, or with no pictures,
  // takes that field from last_seen.
  f.title = latest.title.empty() ? entry.last_seen.title : latest.title;
  f.address = entry.source_address;
  const std::vector<std::string>& pictures =
      latest.main_images.empty() ? entry.last_seen.main_images : latest.main_images;
  if (!pictures.empty()) f.picture = pictures.front();
  f.checked_at = result.checked_at;
  f.outcome = result.outcome;
  f.changes = result.changes;
  f.reason = result.reason;
  return f;
}

std::string check_finding_line(const CheckFinding& f) {
  std::string line =
      (f.outcome == CheckOutcome::Gone ? "失效  " : "变化  ") + f.offer_id + "  " + f.title + "：";
  // A gone finding shows its reason in place of its list of changes.
  if (f.outcome == CheckOutcome::Gone) return line + f.reason;
  // Changes are joined with a full-width semicolon, with none before the first change.
  for (size_t i = 0; i < f.changes.size(); ++i) line += (i ? "；" : "") + describe_change(f.changes[i]);
  return line;
}

}  // namespace kestrova
