#pragma once
// What moved between two answers for one offer: the pure comparison a check makes.
#include <string>
#include <vector>

#include "api/offer_snapshot.h"
#include "catalogue/catalogue_store.h"

namespace kestrova {

inline constexpr const char* kPublished = "published";

// The changes from `before` (the last answer seen) to `after` (the answer now), in this order:
// title, price, each SKU's price, SKUs added, SKUs gone, out of stock, back in stock (the item
// first, then its SKUs in the answer's order). SKUs are matched by their spec ID; prices compare
// as numbers ("12.3" is "12.30"); a stock count that was not given is neither in nor out.
std::vector<OfferChange> compare_offers(const OfferSnapshot& before, const OfferSnapshot& after);

// The outcome of an offer that answered: gone when its status is not published (the change then
// the one `gone` row, after: the status), changed when anything moved, else unchanged.
CheckResult judge_answer(const OfferSnapshot& before, OfferSnapshot after);

// The outcome of an offer the gateway said is not there (`message`: its error text).
CheckResult judge_missing(const OfferSnapshot& before, const std::string& message);

// One change in words for a person: "价格 12.30 → 13.50（+1.20，+9.8%）", "SKU 3001 售罄" ...
std::string describe_change(const OfferChange& change);

// "+1.20，+9.8%" for a price that moved from `before` to `after`; "" when either is no number.
std::string price_move_text(const std::string& before, const std::string& after);

}  // namespace kestrova
