/*
 * Finds entity links such as "npc=12" in page text and works out which edition they belong to.
 * find_entity_link walks the text and calls entity_link_at at each likely letter; that reads the
 * kind and digits forwards, then asks folder_before about the text behind the kind. Nothing is
 * kept between calls, so a scan goes on by passing a link's end as the next start.
 */
#include "helmdeck/questsite/page/site_links.hpp"

#include "helmdeck/questsite/page/page_scan.hpp"
#include "helmdeck/support/text/checked_number.hpp"

namespace helmdeck {

using namespace page_scan;

// A word character right before the name rules it out: the "era" in "xera" is refused. The result
// is the table's spelling, so it is lower case whatever the text has.
std::optional<std::string> folder_before(std::string_view text, std::size_t pos) {
    for (const std::string_view folder : EDITION_FOLDERS) {
        if (pos < folder.size()) continue;
        const std::size_t at = pos - folder.size();
        if (iat(text, at, folder) && (at == 0 || !is_word(text[at - 1]))) return std::string(folder);
    }
    return std::nullopt;
}

std::string client_of_folder(std::string_view folder) {
    return lower_copy(folder) == ZOZEZOD_FOLDER ? client_build::ZOZEZOD : client_build::CLASSIC;
}

std::optional<EntityLink> entity_link_at(std::string_view text, std::size_t at, bool folder_required) {
    static constexpr std::array<std::string_view, 3> kinds{"npc=", "object=", "item="};
    for (const std::string_view kind : kinds) {
        if (!iat(text, at, kind)) continue;
        const std::size_t digits = at + kind.size();
        const std::size_t end = digits_end(text, digits);
        if (end == digits) return std::nullopt;
        const std::optional<std::int64_t> id = int64_from_digits(text.substr(digits, end - digits));
        if (!id) return std::nullopt;
        std::size_t before = at;
        if (before > 0 && text[before - 1] == '/') --before;
        std::optional<std::string> folder = folder_before(text, before);
        // For "/zozezod/npc=12", at is 9 and before is 8; the folder takes 7, so index 0 must be
        // the opening slash. A folder without this framing still sets the client below.
        const bool framed = folder && before < at && before > folder->size() && text[before - folder->size() - 1] == '/';
        if (folder_required && !framed) return std::nullopt;
        EntityLink link;
        link.kind = std::string(kind.substr(0, kind.size() - 1));
        for (char& ch : link.kind) ch = static_cast<char>(ch - 'a' + 'A');
        link.id = *id;
        if (folder) link.client = client_of_folder(*folder);
        link.begin = at;
        link.end = end;
        return link;
    }
    return std::nullopt;
}

std::optional<EntityLink> find_entity_link(std::string_view text, std::size_t from, bool folder_required) {
    for (std::size_t at = from; at < text.size(); ++at) {
        const char c = lower(text[at]);
        // These are the first letters of the kinds in entity_link_at; a new kind needs its letter
        // here.
        if (c != 'n' && c != 'o' && c != 'i') continue;
        if (auto link = entity_link_at(text, at, folder_required)) return link;
    }
    return std::nullopt;
}

}  // namespace helmdeck
