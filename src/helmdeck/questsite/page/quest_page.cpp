/*
 * Turns the HTML of a saved quest page into ParsedFields. parse_html gathers independent parts:
 * the name from the title, heading or og:title, the levels and endpoints from the header/data rows
 * of the facts table, the objectives from the block after their heading, and the pins from
 * extract_mapper_blocks. The helpers pass views into the page between them, and text is copied out
 * only as it is cleaned, so the page must stay alive for the whole parse.
 */
#include "helmdeck/questsite/page/quest_page.hpp"

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "helmdeck/discovery/review/tooltip_text.hpp"
#include "helmdeck/questsite/page/page_facts.hpp"
#include "helmdeck/questsite/page/page_scan.hpp"

namespace helmdeck {

using namespace page_scan;

namespace {

// The length of a dash (hyphen, en dash, em dash) at `pos`, 0 when none.
std::size_t dash_at(std::string_view text, std::size_t pos) {
    if (pos < text.size() && text[pos] == '-') return 1;
    if (text.substr(pos, 3) == "\u2013" || text.substr(pos, 3) == "\u2014") return 3;
    return 0;
}

// Matters most for headings and og:title, which may still carry the suffix: "Lost Ring - Quest -
// Site" becomes "Lost Ring". Tags go first, so markup cannot hide the suffix.
std::string cut_name(std::string_view raw) {
    std::string name = strip_tags(raw);
    const std::size_t cut = name.find(" - Quest");
    if (cut != std::string::npos) name.resize(cut);
    return std::string(trim(name));
}

// Rule (a): inside the title, the text before the first dash that is
// followed by blanks and the word "Quest" or "quest".
std::optional<std::string> name_from_title(std::string_view doc) {
    const std::optional<std::string_view> title = title_text(doc);
    if (!title) return std::nullopt;
    for (std::size_t pos = 0; pos < title->size(); ++pos) {
        const std::size_t dash = dash_at(*title, pos);
        if (!dash) continue;
        const std::size_t word = skip_blanks(*title, pos + dash);
        if (title->substr(word, 5) != "Quest" && title->substr(word, 5) != "quest") continue;
        // Refuses longer words such as "Quests" or "Questing"; the search then goes on to the next
        // dash.
        if (word + 5 < title->size() && is_word((*title)[word + 5])) continue;
        return cut_name(title->substr(0, pos));
    }
    return std::nullopt;
}

// The content of the first element named `name`, up to its closing tag.
std::optional<std::string_view> first_element(std::string_view doc, std::string_view name) {
    std::string open("<");
    open.append(name);
    std::string closing("</");
    closing.append(name);
    // The search text is only a prefix, so the parsed tag name is compared as well. `name` must be
    // lower case, as tag_at lowers what it reads.
    for (std::size_t at = ifind(doc, open); at != npos; at = ifind(doc, open, at + 1)) {
        const std::optional<Tag> tag = tag_at(doc, at);
        if (!tag || tag->name != name) continue;
        const std::size_t close = ifind(doc, closing, tag->end);
        return doc.substr(tag->end, (close == npos ? doc.size() : close) - tag->end);
    }
    return std::nullopt;
}

// Accepts one layout: property="og:title" directly followed by content="...", with either quote
// and blanks around "=". Any departure moves on to the next "property".
std::optional<std::string> name_from_og_title(std::string_view doc) {
    for (std::size_t at = ifind(doc, "property"); at != npos; at = ifind(doc, "property", at + 1)) {
        std::size_t pos = skip_blanks(doc, at + 8);
        if (pos >= doc.size() || doc[pos] != '=') continue;
        pos = skip_blanks(doc, pos + 1);
        if (pos >= doc.size() || (doc[pos] != '"' && doc[pos] != '\'')) continue;
        const char quote = doc[pos];
        // The eight bytes of og:title stand at pos + 1 to pos + 8, so the closing quote is
        // expected at pos + 9 and the scan resumes at pos + 10.
        if (doc.substr(pos + 1, 8) != "og:title" || pos + 9 >= doc.size() || doc[pos + 9] != quote) continue;
        pos = skip_blanks(doc, pos + 10);
        if (!iat(doc, pos, "content")) continue;
        pos = skip_blanks(doc, pos + 7);
        if (pos >= doc.size() || doc[pos] != '=') continue;
        pos = skip_blanks(doc, pos + 1);
        if (pos >= doc.size() || (doc[pos] != '"' && doc[pos] != '\'')) continue;
        // Looks for the same quote that opened the value, so an apostrophe inside double quotes
        // stays part of the name.
        const std::size_t end = doc.find(doc[pos], pos + 1);
        if (end == npos) continue;
        return cut_name(doc.substr(pos + 1, end - pos - 1));
    }
    return std::nullopt;
}

// The title comes first, then the first h1, then og:title; the first source found decides.
std::optional<std::string> page_name(std::string_view doc) {
    if (auto name = name_from_title(doc)) return name;
    if (auto h1 = first_element(doc, "h1")) return cut_name(*h1);
    return name_from_og_title(doc);
}

// Header cell and data cell of every row of the facts table, in page order;
// a header seen again keeps its first place and takes the later cell.
std::vector<std::pair<std::string, std::string_view>> facts_table(std::string_view doc) {
    std::vector<std::pair<std::string, std::string_view>> rows;
    std::map<std::string, std::size_t, std::less<>> position;
    std::size_t from = 0;
    while (true) {
        const std::size_t at = ifind(doc, "<th", from);
        if (at == npos) break;
        // Set before the checks so that every rejected hit, such as "<thead", still moves the
        // search forward.
        from = at + 3;
        const std::optional<Tag> th = tag_at(doc, at);
        if (!th || th->name != "th") continue;
        const std::size_t text_end = doc.find('<', th->end);
        if (text_end == npos) break;
        const std::optional<Tag> close = tag_at(doc, text_end);
        // The header must be plain text closed directly by its own tag; one with markup inside is
        // skipped.
        if (!close || close->name != "/th") continue;
        const std::size_t cell = skip_blanks(doc, close->end);
        const std::optional<Tag> td = tag_at(doc, cell);
        if (!td || td->name != "td") continue;
        const std::size_t cell_end = ifind(doc, "</td", td->end);
        const std::string_view content = doc.substr(td->end, (cell_end == npos ? doc.size() : cell_end) - td->end);
        std::string header = lower_copy(trim(doc.substr(th->end, text_end - th->end)));
        // rows.size() is the index a new row is about to get. For a known header emplace changes
        // nothing and returns the stored index, through which the cell is replaced.
        const auto [place, fresh] = position.emplace(header, rows.size());
        if (fresh) rows.emplace_back(std::move(header), content);
        else rows[place->second].second = content;
        // Resumes after the cell, so a "<th" nested inside it does not start a row. An unclosed
        // cell takes the rest of the page and ends the loop.
        from = cell_end == npos ? doc.size() : cell_end;
    }
    return rows;
}

// Every "/zozezod/<kind>=<id>" link of a cell, with its text.
std::vector<EndpointEntity> cell_entities(std::string_view cell) {
    std::vector<EndpointEntity> entities;
    for (std::size_t at = cell.find('<'); at != npos; at = cell.find('<', at + 1)) {
        const std::optional<Tag> tag = tag_at(cell, at);
        if (!tag || tag->name != "a") continue;
        const std::size_t href = ifind(tag->attributes, "href=\"");
        if (href == npos) continue;
        const std::size_t value_begin = href + 6;
        const std::size_t value_end = tag->attributes.find('"', value_begin);
        if (value_end == npos) continue;
        const std::string_view address = tag->attributes.substr(value_begin, value_end - value_begin);
        // A link yields at most one entity: the loop stops at the first usable address part. One
        // with an apostrophe after the entity is passed over.
        for (std::size_t f = ifind(address, "/zozezod/"); f != npos; f = ifind(address, "/zozezod/", f + 1)) {
            const auto link = entity_link_at(address, f + 9);
            if (!link || address.find('\'', link->end) != npos) continue;
            const std::size_t text_end = cell.find('<', tag->end);
            EndpointEntity entity;
            entity.entityType = link->kind;
            entity.entityId = link->id;
            // The name is the text up to the next tag of any kind, so text inside nested markup is
            // not picked up.
            entity.name = strip_tags(trim(cell.substr(tag->end, (text_end == npos ? cell.size() : text_end) - tag->end)));
            entities.push_back(std::move(entity));
            break;
        }
    }
    return entities;
}

// Prefers <li> elements and splits at <br> only when there are none: "Kill 5 wolves<br>Return"
// gives two items. Pieces that are empty after stripping are left out.
std::vector<std::string> list_items(std::string_view block) {
    std::vector<std::string> items;
    bool any_li = false;
    // The closing tag found last: a later item that starts before it ends
    // there too, so the block is read once.
    std::size_t close = 0;
    bool close_known = false;
    for (std::size_t at = ifind(block, "<li"); at != npos; at = ifind(block, "<li", at + 1)) {
        const std::optional<Tag> tag = tag_at(block, at);
        if (!tag || tag->name != "li") continue;
        any_li = true;
        if (!close_known || (close != npos && close < tag->end)) {
            close = ifind(block, "</li", tag->end);
            close_known = true;
        }
        const std::size_t end = close;
        std::string item = strip_tags(block.substr(tag->end, (end == npos ? block.size() : end) - tag->end));
        if (!item.empty()) items.push_back(std::move(item));
    }
    if (any_li) return items;
    std::size_t piece = 0;
    for (std::size_t at = block.find('<'); at != npos; at = block.find('<', at + 1)) {
        const std::optional<Tag> tag = tag_at(block, at);
        if (!tag || tag->name != "br") continue;
        std::string item = strip_tags(block.substr(piece, at - piece));
        if (!item.empty()) items.push_back(std::move(item));
        piece = tag->end;
    }
    // The text after the last <br>, or the whole block when it has none.
    std::string last = strip_tags(block.substr(piece));
    if (!last.empty()) items.push_back(std::move(last));
    return items;
}

std::optional<std::vector<std::string>> page_objectives(std::string_view doc) {
    for (std::size_t at = ifind(doc, "objectives"); at != npos; at = ifind(doc, "objectives", at + 1)) {
        const std::size_t after = at + 10;
        // The word must stand right before a closing heading tag, as in "Objectives</h2>";
        // mentions in running text are skipped.
        if (!iat(doc, after, "</h") || after + 3 >= doc.size() || !is_digit(doc[after + 3])) continue;
        for (std::size_t open = doc.find('<', after + 3); open != npos; open = doc.find('<', open + 1)) {
            const std::optional<Tag> tag = tag_at(doc, open);
            if (!tag || (tag->name != "ul" && tag->name != "div")) continue;
            const std::size_t ul = ifind(doc, "</ul", tag->end);
            const std::size_t div = ifind(doc, "</div", tag->end);
            // npos is the largest value, so the smaller of the two is the nearer closing tag even
            // when one is missing.
            const std::size_t end = ul < div ? ul : div;
            std::vector<std::string> items = list_items(doc.substr(tag->end, (end == npos ? doc.size() : end) - tag->end));
            // The first block after the first matching heading decides; an empty one gives none
            // and no later heading is tried.
            if (items.empty()) return std::nullopt;
            return items;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

ParsedFields parse_html(std::string_view doc) {
    ParsedFields fields;
    fields.name = page_name(doc);
    std::optional<std::int64_t> required;
    std::optional<std::int64_t> requires_level;
    for (const auto& [header, cell_text] : facts_table(doc)) {
        // Clang (which builds the fuzz targets) cannot capture a structured binding.
        const auto& cell = cell_text;
        const auto number = [&cell] {
            const std::optional<std::int64_t> n = first_int(strip_tags(cell));
            // Zero is treated like a missing number, so a cell reading "0" sets no level.
            return n && *n != 0 ? n : std::nullopt;
        };
        if (header == "level") {
            if (auto n = number()) fields.level = n;
        } else if (header == "required level") {
            required = number();
        } else if (header == "requires level") {
            requires_level = number();
        } else {
            const bool start = header == "start" || header == "starts";
            const bool end = header == "end" || header == "ends" || header == "turn in" || header == "turnin" ||
                             header == "completion";
            if (!start && !end) continue;
            std::vector<EndpointEntity> entities = cell_entities(cell);
            // A row without links leaves earlier endpoints untouched. Below, the first entity is
            // copied before the list is moved away; in the other order front() would read a
            // moved-from vector.
            if (entities.empty()) continue;
            (start ? fields.pickup : fields.turnin) = entities.front();
            (start ? fields.pickupEntities : fields.turninEntities) = std::move(entities);
        }
    }
    // Decided after the loop, so "requires level" wins over "required level" whichever row comes
    // first.
    fields.minLevel = requires_level ? requires_level : required;
    fields.objectives = page_objectives(doc);
    fields.pin_blocks = extract_mapper_blocks(doc);
    return fields;
}

}  // namespace helmdeck
