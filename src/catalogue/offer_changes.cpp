/*
 * Compares two snapshots of one offer and turns the outcome into change rows and text for people.
 * compare_offers builds the ordered list of changes. judge_answer and judge_missing wrap a
 * comparison, or a missing offer, in a CheckResult with its outcome. describe_change and
 * price_move_text turn one change row back into words, reading the "SPECID:VALUE" form that SKU
 * rows carry. No state is shared: every function depends only on its arguments.
 */
#include "catalogue/offer_changes.h"

#include <cmath>
#include <cstdio>
#include <optional>

#include "text/number.h"

namespace kestrova {
namespace {

std::optional<double> price_of(const std::string& text) { return read_decimal(text); }

// Identical text is always the same price, even when it is not a number. Otherwise both texts must
// read as numbers within 0.0005 of each other, so "12.3" equals "12.30" while two different
// non-numeric texts count as a change.
bool same_price(const std::string& a, const std::string& b) {
  if (a == b) return true;
  const auto x = price_of(a), y = price_of(b);
  return x && y && std::fabs(*x - *y) < 0.0005;
}

// Linear search by spec ID. If spec IDs repeat, the first match is used.
const SkuSnapshot* find_sku(const std::vector<SkuSnapshot>& skus, const std::string& spec_id) {
  for (const auto& s : skus)
    if (s.spec_id == spec_id) return &s;
  return nullptr;
}

// Gives the "3001:5" form that describe_change splits at ':' to tell a SKU's stock from the
// item's.
std::string count_of(const SkuSnapshot& s) { return s.spec_id + ":" + std::to_string(s.can_book_count); }

// Out of stock: from some to none; back: from none to some. Counts that were not given say nothing.
const char* stock_move(long long before, long long after) {
  // Only a move between exactly zero and a positive count is reported: 5 → 0 is out of stock,
  // while 5 → 3 or -1 → 0 give nothing.
  if (before > 0 && after == 0) return "out_of_stock";
  if (before == 0 && after > 0) return "back_in_stock";
  return nullptr;
}

std::string spec_of(const std::string& spec_and_value) {
  // Without ':' find gives npos and substr keeps the whole text.
  return spec_and_value.substr(0, spec_and_value.find(':'));
}
std::string value_of(const std::string& spec_and_value) {
  const size_t colon = spec_and_value.find(':');
  return colon == std::string::npos ? spec_and_value : spec_and_value.substr(colon + 1);
}

}  // namespace

std::vector<OfferChange> compare_offers(const OfferSnapshot& before, const OfferSnapshot& after) {
  std::vector<OfferChange> out;
  if (before.title != after.title) out.push_back({"title", before.title, after.title});
  if (!same_price(before.price, after.price)) out.push_back({"price", before.price, after.price});
  for (const auto& now : after.skus) {
    const SkuSnapshot* was = find_sku(before.skus, now.spec_id);
    // Only SKUs present in both snapshots are compared for price; added and gone SKUs are listed
    // after this loop.
    if (was && !same_price(was->price, now.price))
      out.push_back({"sku_price", was->spec_id + ":" + was->price, now.spec_id + ":" + now.price});
  }
  for (const auto& now : after.skus)
    if (!find_sku(before.skus, now.spec_id)) out.push_back({"sku_added", "", now.spec_id});
  for (const auto& was : before.skus)
    if (!find_sku(after.skus, was.spec_id)) out.push_back({"sku_gone", was.spec_id, ""});
  std::vector<OfferChange> back;
  // Out-of-stock rows go straight into out while back-in-stock rows wait in back. Every
  // out-of-stock row therefore precedes every back-in-stock row, each group with the item first
  // and then its SKUs.
  auto stock = [&out, &back](const char* what, std::string was, std::string now) {
    if (!what) return;
    (std::string(what) == "out_of_stock" ? out : back).push_back({what, std::move(was), std::move(now)});
  };
  // Item-level counts are plain numbers and SKU counts carry their spec ID, which is how
  // describe_change tells the two apart.
  stock(stock_move(before.amount_on_sale, after.amount_on_sale), std::to_string(before.amount_on_sale),
        std::to_string(after.amount_on_sale));
  for (const auto& now : after.skus)
    if (const SkuSnapshot* was = find_sku(before.skus, now.spec_id))
      stock(stock_move(was->can_book_count, now.can_book_count), count_of(*was), count_of(now));
  out.insert(out.end(), back.begin(), back.end());
  return out;
}

CheckResult judge_answer(const OfferSnapshot& before, OfferSnapshot after) {
  CheckResult r;
  r.offer_id = before.offer_id;
  // Any status other than exactly "published", including an empty one, makes the offer gone and
  // skips the comparison. The status text becomes the reason.
  if (after.offer_status != kPublished) {
    r.outcome = CheckOutcome::Gone;
    r.reason = after.offer_status.empty() ? "(no offerStatus)" : after.offer_status;
    // before holds the status last seen, so the gone row reads from that status to the new one.
    r.changes.push_back({"gone", before.offer_status, r.reason});
  } else {
    r.changes = compare_offers(before, after);
    r.outcome = r.changes.empty() ? CheckOutcome::Unchanged : CheckOutcome::Changed;
  }
  // seen is kept even for a gone offer, so the store records what the gateway returned.
  r.seen = std::move(after);
  return r;
}

// No seen snapshot is set, so the stored last seen snapshot stays as it was.
CheckResult judge_missing(const OfferSnapshot& before, const std::string& message) {
  CheckResult r;
  r.offer_id = before.offer_id;
  r.outcome = CheckOutcome::Gone;
  r.reason = message;
  r.changes.push_back({"gone", before.offer_status, message});
  return r;
}

std::string price_move_text(const std::string& before, const std::string& after) {
  const auto x = price_of(before), y = price_of(after);
  if (!x || !y) return "";
  char buf[64];
  // The percentage is computed only from a positive old price. 12.30 → 13.50 gives "+1.20，+9.8%",
  // while a move from 0 gives only the difference, with no division by zero.
  if (*x > 0) {
    std::snprintf(buf, sizeof buf, "%+.2f，%+.1f%%", *y - *x, (*y - *x) / *x * 100);
  } else {
    std::snprintf(buf, sizeof buf, "%+.2f", *y - *x);
  }
  return buf;
}

std::string describe_change(const OfferChange& c) {
  const std::string arrow = " → ";
  if (c.what == "title") return "标题：" + c.before + arrow + c.after;
  if (c.what == "price") {
    const std::string move = price_move_text(c.before, c.after);
    return "价格 " + c.before + arrow + c.after + (move.empty() ? "" : "（" + move + "）");
  }
  if (c.what == "sku_price") {
    const std::string move = price_move_text(value_of(c.before), value_of(c.after));
    return "SKU " + spec_of(c.after) + " 价格 " + value_of(c.before) + arrow + value_of(c.after) +
           (move.empty() ? "" : "（" + move + "）");
  }
  if (c.what == "sku_added") return "新增 SKU " + c.after;
  if (c.what == "sku_gone") return "SKU " + c.before + " 已下架";
  // Stock rows written by count_of contain ':', and item rows hold a bare number. "3001:5" →
  // "3001:0" names SKU 3001 with 5 → 0, while "7" → "0" names the item itself.
  const bool sku = c.before.find(':') != std::string::npos;
  if (c.what == "out_of_stock")
    return (sku ? "SKU " + spec_of(c.before) + " 售罄" : "宝贝售罄") + "（" + value_of(c.before) + arrow +
           "0）";
  if (c.what == "back_in_stock")
    return (sku ? "SKU " + spec_of(c.after) + " 到货" : "宝贝到货") + "（0" + arrow + value_of(c.after) +
           "）";
  if (c.what == "gone") return "货源已失效：" + c.after;
  // A kind this function does not know falls back to its raw name, before and after.
  return c.what + "：" + c.before + arrow + c.after;
}

}  // namespace kestrova
