#include "helmdeck/translation.hpp"

// Interface only until the catalogue lands: every lookup falls back to the key.
namespace helmdeck {

Translator::Translator(std::string language) { set_language(language); }

bool Translator::set_language(const std::string& code) {
    static const char* codes[] = {"en", "de", "cs"};
    for (int i = 0; i < 3; ++i)
        if (code == codes[i]) {
            language_index_.store(i);
            return true;
        }
    return false;
}

std::string Translator::language() const {
    static const char* codes[] = {"en", "de", "cs"};
    return codes[language_index_.load()];
}

std::string Translator::tr(std::string_view key, const TrArgs&) const { return std::string(key); }

}  // namespace helmdeck
