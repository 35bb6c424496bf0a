#pragma once
// Bridges between the core's UTF-8 texts and Qt's strings.

#include <string>
#include <string_view>

#include <QString>

#include "helmdeck/frame/translation.hpp"

namespace helmdeck {

inline QString qstr(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string ustr(const QString& text) { return text.toStdString(); }

// The catalogue text of a key as a QString.
inline QString qtr(const Translator& tr, std::string_view key, const TrArgs& args = {}) {
    return qstr(tr.tr(key, args));
}

}  // namespace helmdeck
