#pragma once
// The market clock: what a day does to the catalogue's offers, by the seed.
#include <cstdint>
#include <string>
#include <vector>

#include "sim/catalogue.h"

namespace kestrova::sim {

// Moves the catalogue through `day` (counted from 1). Offers whose index in `touched` is true are
// left alone and those it moves are marked, so a caller can keep an offer to one move.
std::vector<MarketChange> move_market_one_day(Catalogue& catalogue, uint64_t seed, int day,
                                              std::vector<bool>& touched);

// True for a peer address on this computer (127.0.0.0/8, ::1, or the first as IPv6-mapped).
bool is_loopback_peer(const std::string& address);

// {"day":D,"changes":[{"day":..,"offer_id":..,"what":..,"before":..,"after":..},...]}
std::string market_changes_json(int day, const std::vector<MarketChange>& changes);

}  // namespace kestrova::sim
