#pragma once
// Decoding of HTML character references in text taken from web pages:
// numeric ones ("&#38;", "&#x26;", the ";" optional) and the HTML5 named
// ones, the legacy names without ";" included ("&amp" reads as "&"). The
// number zero, a surrogate or a number past U+10FFFF gives U+FFFD; an
// unknown name stays as written. Numbers 0x80 to 0x9F read as the HTML
// standard reads them, as windows-1252 ("&#150;" is "–"); the five it leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stay themselves.

#include <string>
#include <string_view>

namespace helmdeck::html {

std::string decode_references(std::string_view text);

}  // namespace helmdeck::html
