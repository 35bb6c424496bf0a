#pragma once
// Decoding of HTML character references in text taken from web pages:
// numeric ones ("&#38;", "&#x26;", the ";" optional) and the HTML5 named
// ones, the legacy names without ";" included ("&amp" reads as "&"). The
// number zero, a surrogate or a number past U+10FFFF gives U+FFFD; an
// unknown name stays as written.

#include <string>
#include <string_view>

namespace helmdeck::html {

std::string decode_references(std::string_view text);

}  // namespace helmdeck::html
