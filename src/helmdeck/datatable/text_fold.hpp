#pragma once
// The folding rules of tables and filters. They stay distinct on purpose:
// the table's search box and the order of a filter's value list fold case
// only, while column filters and the global filter text also ignore
// accents. Both have a fast path for pure ASCII, which most values are.

#include <string>
#include <string_view>

namespace helmdeck::textfold {

// Full Unicode case folding ("Straße" -> "strasse", "ÉCOLE" -> "école").
std::string fold_case(std::string_view text);

// For matching ignoring case and accents: compatibility decomposition
// (NFKD), every combining mark dropped, full case folding, and then the
// letters that carry their stroke or ligature in the letter itself (ø, æ,
// œ, ł, đ, ð, þ, ħ, ŧ, ı) spelled with plain letters, so "Café", "CAFE" and
// "cafe" fold alike and "Łódź" finds "lodz".
std::string fold_match(std::string_view text);

}  // namespace helmdeck::textfold
