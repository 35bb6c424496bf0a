/*
 * Keeps the update journal in memory as one JSON document and writes it back on request. Loading
 * starts from the initial journal and overlays the stored members whose types fit, so the other
 * methods can rely on the members and their types. event and consent change only the memory, and
 * nothing reaches the disk until save is called. The two free functions read and write whole
 * release copies and share no state with the journal.
 */
#include "helmdeck/datasync/install/datasync_state.hpp"

#include "helmdeck/support/json/json_reader.hpp"

namespace helmdeck {

namespace fs = std::filesystem;

namespace {

using Check = bool (*)(const OrderedJson&);

bool object_or_null(const OrderedJson& v) { return v.is_object() || v.is_null(); }
bool text_or_null(const OrderedJson& v) { return v.is_string() || v.is_null(); }
bool list(const OrderedJson& v) { return v.is_array(); }
// Accepts any integer, so a stored `schemaVersion` other than 1 is kept and saved again.
bool integer(const OrderedJson& v) { return v.is_number_integer(); }

struct MemberRule {
    const char* key;
    Check fits;
};

// Every member but `kind`, whose value the store-file rule has checked.
constexpr MemberRule RULES[] = {{"schemaVersion", integer}, {"installed", object_or_null},
                                {"backup", object_or_null}, {"lastCheckUtc", text_or_null},
                                {"lastCheckResult", text_or_null}, {"history", list},
                                {"consents", list}};

OrderedJson version_json(const std::optional<std::string>& version) {
    return version ? OrderedJson(*version) : OrderedJson(nullptr);
}

}  // namespace

DataSyncState::DataSyncState(fs::path path, JsonStoreFile::MoveFunction move, AtomicWriteOptions write)
    : file_(std::move(path), std::string(STATE_KIND), std::move(move)), write_(std::move(write)), data_(initial()) {
    load();
}

fs::path DataSyncState::default_path(const fs::path& state_dir) { return state_dir / STATE_FILE_NAME; }

OrderedJson DataSyncState::initial() {
    return OrderedJson{{"kind", STATE_KIND},          {"schemaVersion", 1},       {"installed", nullptr},
                       {"backup", nullptr},           {"lastCheckUtc", nullptr},  {"lastCheckResult", nullptr},
                       {"history", OrderedJson::array()}, {"consents", OrderedJson::array()}};
}

void DataSyncState::load() {
    // Starting afresh means a reload discards events and consents that were not saved.
    data_ = initial();
    const auto stored = file_.load();
    if (!stored) return;
    for (const auto& rule : RULES) {
        const auto it = stored->find(rule.key);
        // Members are judged one by one: with "history" stored as {} and a proper "installed", the
        // history restarts as [] and the installed pack is kept.
        if (it != stored->end() && rule.fits(*it)) data_[rule.key] = *it;
    }
}

void DataSyncState::save() { file_.save_text(pretty_json(data_) + "\n", write_); }

void DataSyncState::event(std::string_view action, const std::optional<std::string>& version, std::string_view detail,
                          stamps::TimePoint now) {
    // Must be an array, which initial() and the load rules ensure; code that writes through data()
    // has to keep it so, or push_back throws.
    OrderedJson& history = data_["history"];
    history.push_back(OrderedJson{{"utc", stamps::iso_utc(now)},
                                  {"action", action},
                                  {"dbVersion", version_json(version)},
                                  {"detail", detail}});
    // Drops the oldest entries, not just one: a loaded journal of 250 events grows to 251 here and
    // loses its first 51.
    if (history.size() > HISTORY_LIMIT)
        history.erase(history.begin(), history.begin() + static_cast<std::ptrdiff_t>(history.size() - HISTORY_LIMIT));
}

void DataSyncState::consent(std::string_view action, const std::optional<std::string>& version, std::string_view by,
                            stamps::TimePoint now) {
    data_["consents"].push_back(OrderedJson{
        {"utc", stamps::iso_utc(now)}, {"action", action}, {"dbVersion", version_json(version)}, {"by", by}});
}

std::optional<std::string> DataSyncState::installed_version() const {
    // On a const document, operator[] requires the key to exist, so "installed" may be set to null
    // but must not be erased through data().
    const OrderedJson& installed = data_["installed"];
    if (!installed.is_object()) return std::nullopt;
    const auto it = installed.find("dbVersion");
    if (it == installed.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// A missing file, bad JSON and a document that is no object all give none, so a caller cannot tell
// them apart.
std::optional<Json> read_release_copy(const fs::path& file) {
    const auto text = try_read_file(file);
    if (!text) return std::nullopt;
    auto doc = read_json_bounded(*text);
    if (!doc || !doc->is_object()) return std::nullopt;
    return doc;
}

void write_release_copy(const fs::path& file, const Json& release, const AtomicWriteOptions& options) {
    JsonFormat format;
    format.indent = 2;
    // Sorted keys make the text depend on the content alone, not on the order in which members
    // were added.
    format.sort_keys = true;
    write_file_atomic(file, write_json(release, format) + "\n", options);
}

}  // namespace helmdeck
