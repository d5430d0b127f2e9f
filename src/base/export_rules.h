#pragma once
// What a shop keeper changes in every item before it goes into a package: prices, titles, words
// the law forbids in a listing. A run without a rules file (`present` false) changes nothing.
#include <string>
#include <utility>
#include <vector>

namespace kestrova {

enum class PriceEnding { None, Nine, NinetyNine, Zero };  // "", ".9", ".99", ".0"

struct ExportRules {
  bool present = false;  // a rules file was read; without one every value is left as it came
  std::string source;    // the file the rules came from, for messages
  // Prices in hundredths, multipliers in ten-thousandths, so no binary fraction creeps in.
  long long price_multiply_e4 = 10000;
  long long price_add_cents = 0;
  PriceEnding price_ending = PriceEnding::None;
  long long price_min_cents = -1;                                  // -1: no floor
  std::vector<std::pair<std::string, std::string>> title_replace;  // old, new ("" deletes)
  std::string title_prefix;
  std::string title_suffix;
  int title_max_bytes = 60;  // GBK bytes; 0 no limit
  std::vector<std::string> banned_words;
  bool skip_duplicates = false;
  bool skip_copied = false;  // adding to the list leaves out items the catalogue holds

  bool changes_prices() const {
    return price_multiply_e4 != 10000 || price_add_cents != 0 || price_ending != PriceEnding::None ||
           price_min_cents >= 0;
  }
  bool operator==(const ExportRules&) const = default;
};

}  // namespace kestrova
