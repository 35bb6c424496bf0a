#pragma once
// Unicode on utf8proc: normalisation, case folding, accent stripping,
// categories and white space. Every function takes UTF-8; invalid sequences
// are read as U+FFFD.

#include <string>
#include <string_view>
#include <vector>

namespace helmdeck::unicode {

std::string nfc(std::string_view text);
std::string nfd(std::string_view text);
std::string nfkc(std::string_view text);
std::string nfkd(std::string_view text);

// Full case folding ("Straße" -> "strasse"), no normalisation.
std::string casefold(std::string_view text);

// Per code point simple lower and upper case.
std::string lower(std::string_view text);
std::string upper(std::string_view text);

// NFKD with every combining mark (canonical combining class other than 0)
// removed: "Žluťoučký" -> "Zlutoucky", "ﬁ" -> "fi".
std::string strip_marks(std::string_view text);

// The key for matching text ignoring case and accents: casefold(strip_marks(text)).
std::string fold_for_match(std::string_view text);

// The two-letter general category: "Lu", "Mn", "Nd", "Zs", "Cn"...
std::string category(char32_t cp);
int combining_class(char32_t cp);

bool is_space(char32_t cp);    // Zs, or bidirectional class WS, B or S (tab, line feed...)
bool is_alpha(char32_t cp);    // Lu, Ll, Lt, Lm, Lo
bool is_decimal(char32_t cp);  // Nd
bool is_alnum(char32_t cp);    // letters and numbers (Nd, Nl, No)
bool is_mark(char32_t cp);     // Mn, Mc, Me

// Leading and trailing white space removed (is_space).
std::string trim(std::string_view text);
// The text split at runs of white space, empty pieces dropped.
std::vector<std::string> split_white(std::string_view text);

}  // namespace helmdeck::unicode
