/*
 * Works out a page's edition, main entity, map state and build number by scanning its raw text,
 * without building a document tree. Each public function takes the whole page and keeps nothing
 * between calls; where several kinds of evidence exist, their order in the code is their priority.
 * page_entity ties the others together: it takes the name from title_text and, when it has to rely
 * on scattered links, the edition from page_client. Finding nothing is a normal result, reported
 * as none or as the unknown edition.
 */
#include "helmdeck/questsite/page/page_facts.hpp"

#include <array>
#include <set>
#include <utility>

#include "helmdeck/discovery/review/tooltip_text.hpp"
#include "helmdeck/questsite/page/page_scan.hpp"
#include "helmdeck/support/text/checked_number.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck {

using namespace page_scan;

namespace {

// The single-entity fallback reads this many characters of a page.
constexpr std::size_t ENTITY_SCAN_CHARS = 200000;
// Counted in code points, not bytes, and checked before a label is stripped and compared.
constexpr std::size_t STATE_LABEL_MAX_CHARS = 60;

// An address of the site with an edition folder and an entity at `pos`
// (the domain there): "wowhead.com/<folder>/<kind>=<id>".
std::optional<EntityLink> site_entity_at(std::string_view doc, std::size_t pos) {
    std::size_t at = pos + SITE_DOMAIN.size();
    if (at >= doc.size() || doc[at] != '/') return std::nullopt;
    ++at;
    for (const std::string_view folder : EDITION_FOLDERS) {
        // The slash after the folder is part of the match, so a folder name that merely begins a
        // longer path part does not count. The size test has to come before that byte is read.
        if (!iat(doc, at, folder) || at + folder.size() >= doc.size() || doc[at + folder.size()] != '/') continue;
        const std::size_t kind = at + folder.size() + 1;
        auto link = entity_link_at(doc, kind);
        // A known folder without an entity behind it settles this address as none; the remaining
        // folders are not tried.
        if (!link) return std::nullopt;
        link->client = client_of_folder(folder);
        return link;
    }
    return std::nullopt;
}

// Takes the title text before the first hyphen that is followed by one of the kind words: "Old
// Mill - Object - Site" gives "Old Mill". Other hyphens are passed over, so "Half-Moon Mill -
// Object" keeps its full name. The result is empty when there is no title or no such hyphen.
std::string entity_name(std::string_view doc) {
    const std::optional<std::string_view> title = title_text(doc);
    if (!title) return {};
    static constexpr std::array<std::string_view, 3> words{"npc", "object", "item"};
    for (std::size_t dash = title->find('-'); dash != npos; dash = title->find('-', dash + 1)) {
        const std::size_t word = skip_blanks(*title, dash + 1);
        for (const std::string_view w : words) {
            if (!iat(*title, word, w)) continue;
            const std::size_t end = word + w.size();
            // The kind must be a whole word: "- Items" is refused because an "s" follows "item".
            if (end < title->size() && is_word((*title)[end])) continue;
            return strip_tags(trim(title->substr(0, dash)));
        }
    }
    return {};
}

EndpointEntity entity_of(const EntityLink& link, std::string name) {
    EndpointEntity entity;
    entity.entityType = link.kind;
    entity.entityId = link.id;
    entity.name = std::move(name);
    entity.client = link.client;
    return entity;
}

// Expects the lower-case name that tag_at produces. Closing tags carry a leading "/" there and so
// are not in the set.
bool is_state_tag(const std::string& name) {
    static const std::set<std::string, std::less<>> names{"a", "button", "li", "span", "div", "th", "td"};
    return names.count(name) > 0;
}

// A class or state value counts when one of its tokens (split at blanks,
// "-" and "_") is a word of selection.
bool marks_selected(std::string_view value) {
    // Tokens are compared whole: "tab-active" splits into "tab" and "active" and counts, while
    // "inactive" is a single token and does not.
    static const std::set<std::string, std::less<>> words{"selected", "active", "current", "on", "open"};
    std::size_t pos = 0;
    while (pos <= value.size()) {
        std::size_t end = pos;
        while (end < value.size() && !is_blank(value[end]) && value[end] != '-' && value[end] != '_') ++end;
        if (end > pos && words.count(lower_copy(value.substr(pos, end - pos)))) return true;
        pos = end + 1;
    }
    return false;
}

// The whole label must equal a listed phrase once tags, outer blanks and case are removed: " Start
// " gives PICKUP, "Start here" gives none.
std::optional<std::string> state_of_label(std::string_view label) {
    static const std::set<std::string, std::less<>> pickup{"start", "starts", "pickup", "see start"};
    static const std::set<std::string, std::less<>> turnin{"end",        "ends",    "turn in",       "turn-in",
                                                           "turnin",     "completion", "see end", "see completion"};
    const std::string low = lower_copy(trim(strip_tags(label)));
    if (pickup.count(low)) return "PICKUP";
    if (turnin.count(low)) return "TURNIN";
    return std::nullopt;
}

// "digits" of `min` to `max` digits at `pos`, not followed by another digit.
std::optional<std::string> digit_run(std::string_view doc, std::size_t pos, std::size_t min, std::size_t max) {
    const std::size_t end = digits_end(doc, pos);
    const std::size_t n = end - pos;
    // The run is measured to its real end first, so a run that is too long is refused, not cut:
    // with a maximum of 6, "1234567" gives none.
    if (n < min || n > max) return std::nullopt;
    return std::string(doc.substr(pos, n));
}

}  // namespace

// The result is a view into `doc` and lives no longer than the page text. Without a closing tag it
// reaches to the end of the page.
std::optional<std::string_view> title_text(std::string_view doc) {
    const std::size_t open = ifind(doc, "<title");
    if (open == npos) return std::nullopt;
    const std::optional<Tag> tag = tag_at(doc, open);
    if (!tag || tag->name != "title") return std::nullopt;
    const std::size_t close = ifind(doc, "</title", tag->end);
    return doc.substr(tag->end, (close == npos ? doc.size() : close) - tag->end);
}

// The first site address with a known edition folder decides, wherever it stands in the page;
// addresses without one are skipped. The two fixed markers below count only when no address
// decided, and they are matched with exact case.
std::string page_client(std::string_view doc) {
    for (std::size_t at = ifind(doc, SITE_DOMAIN); at != npos; at = ifind(doc, SITE_DOMAIN, at + 1)) {
        const std::size_t slash = at + SITE_DOMAIN.size();
        if (slash >= doc.size() || doc[slash] != '/') continue;
        for (const std::string_view folder : EDITION_FOLDERS) {
            const std::size_t end = slash + 1 + folder.size();
            if (iat(doc, slash + 1, folder) && end < doc.size() && doc[end] == '/') return client_of_folder(folder);
        }
    }
    if (doc.find("dataEnv=8") != npos || doc.find("/zozezod/") != npos) return client_build::ZOZEZOD;
    return client_build::UNKNOWN;
}

// Tries explicit page links first because they name the page's own entity; the links counted in
// the second step may point anywhere, so they help only when they agree.
std::optional<EndpointEntity> page_entity(std::string_view doc) {
    // 1. A canonical or og:url link to one entity page, within one tag.
    for (const std::string_view word : {std::string_view("canonical"), std::string_view("og:url")}) {
        // Words before one ">" share the rest of that tag: it is read once.
        std::size_t read_until = npos;
        // Needed beside read_until, whose starting value npos is also what a missing ">" gives;
        // without the flag such a first hit would be skipped as already read.
        bool read_any = false;
        for (std::size_t at = ifind(doc, word); at != npos; at = ifind(doc, word, at + 1)) {
            const std::size_t tag_end = doc.find('>', at);
            if (read_any && tag_end == read_until) continue;
            read_any = true;
            read_until = tag_end;
            // Cut at the end only, so offsets in `inside` are still offsets in `doc` and the
            // search can start at `at`.
            const std::string_view inside = doc.substr(0, tag_end == npos ? doc.size() : tag_end);
            for (std::size_t d = ifind(inside, SITE_DOMAIN, at); d != npos; d = ifind(inside, SITE_DOMAIN, d + 1))
                if (auto link = site_entity_at(inside, d)) return entity_of(*link, entity_name(doc));
        }
    }
    // 2. Exactly one distinct entity among the site's entity addresses.
    const std::string_view head = head_code_points(doc, ENTITY_SCAN_CHARS);
    std::optional<EntityLink> only;
    for (std::size_t d = ifind(head, SITE_DOMAIN); d != npos; d = ifind(head, SITE_DOMAIN, d + 1)) {
        const auto link = site_entity_at(head, d);
        if (!link) continue;
        // Repeated links to the same kind and id are fine; a second distinct entity makes the page
        // ambiguous and ends the search with none.
        if (!only) only = link;
        else if (only->kind != link->kind || only->id != link->id) return std::nullopt;
    }
    if (!only) return std::nullopt;
    EndpointEntity entity = entity_of(*only, entity_name(doc));
    // Replaces the edition of the first link found by the one page_client derives from the whole
    // page, beyond the scanned head.
    entity.client = page_client(doc);
    return entity;
}

// Goes through the opening tags in page order and returns the first selected one whose label names
// a role. A selected control with another label does not stop the search.
std::optional<std::string> page_map_state(std::string_view doc) {
    for (std::size_t at = doc.find('<'); at != npos; at = doc.find('<', at + 1)) {
        const std::optional<Tag> tag = tag_at(doc, at);
        if (!tag) continue;
        if (!is_state_tag(tag->name)) continue;
        bool selected = false;
        for (const char* name : {"class", "data-selected", "aria-selected"})
            if (const auto value = attribute(tag->attributes, name); value && marks_selected(*value)) selected = true;
        if (!selected) continue;
        const std::size_t text = skip_blanks(doc, tag->end);
        const std::size_t next = doc.find('<', text);
        // The label is the plain text right after the tag. When another tag follows at once there
        // is none here, and that inner tag is examined on its own turn.
        if (next == npos || next == text) continue;
        const std::string_view label = doc.substr(text, next - text);
        if (utf8::length(label) > STATE_LABEL_MAX_CHARS) continue;
        if (auto state = state_of_label(label)) return state;
    }
    return std::nullopt;
}

// Four notations in falling priority: a dataEnv assignment, a build query parameter, a data-build
// attribute and a "Build:" text. The first takes digits of any length, the others 3 to 6.
std::optional<std::string> page_build(std::string_view doc) {
    for (std::size_t at = doc.find("dataEnv"); at != npos; at = doc.find("dataEnv", at + 1)) {
        std::size_t pos = skip_blanks(doc, at + 7);
        if (pos >= doc.size() || doc[pos] != '=') continue;
        pos = skip_blanks(doc, pos + 1);
        const std::size_t end = digits_end(doc, pos);
        if (end > pos) return std::string(doc.substr(pos, end - pos));
    }
    for (std::size_t at = doc.find("build="); at != npos; at = doc.find("build=", at + 1)) {
        // Only a query parameter counts, which also keeps the "build=" inside "data-build=" out of
        // this step.
        if (at == 0 || (doc[at - 1] != '?' && doc[at - 1] != '&')) continue;
        if (auto run = digit_run(doc, at + 6, 3, 6)) return run;
    }
    for (std::size_t at = doc.find("data-build="); at != npos; at = doc.find("data-build=", at + 1)) {
        const std::size_t quote = at + 11;
        if (quote >= doc.size() || (doc[quote] != '"' && doc[quote] != '\'')) continue;
        const auto run = digit_run(doc, quote + 1, 3, 6);
        // The digits must fill the whole quoted value: "12345" in matching quotes is taken,
        // "12345-beta" is not.
        if (run && quote + 1 + run->size() < doc.size() && doc[quote + 1 + run->size()] == doc[quote]) return run;
    }
    for (std::size_t at = doc.find("Build:"); at != npos; at = doc.find("Build:", at + 1))
        if (auto run = digit_run(doc, skip_blanks(doc, at + 6), 3, 6)) return run;
    return std::nullopt;
}

}  // namespace helmdeck
