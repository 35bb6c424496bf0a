#pragma once
// A store of records keyed by id, kept in memory in file order and written
// whole through KeyedRecordFile on every change. A change whose save fails
// is rolled back, so the memory copy always matches the file.
//
// `Traits` says how a record maps to the file:
//   static std::string& id(Record&);  static const std::string& id(const Record&);
//   static Record from_json(const Json&);  static Json to_json(const Record&);
//   static std::string new_id();  static std::string now();  (the stamp of created/updated)
// and the record has `name`, `created_utc` and `updated_utc` text members.

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/store/keyed_record_file.hpp"
#include "helmdeck/support/text/unicode.hpp"

namespace helmdeck {

template <class Record, class Traits>
class KeyedRecordStore {
public:
    KeyedRecordStore(std::filesystem::path file, std::string kind, std::string map_key,
                     JsonStoreFile::MoveFunction move = {})
        : file_(std::move(file), std::move(kind), std::move(map_key), std::move(move)) {}

    // Reads the file again (see KeyedRecordFile for damaged or foreign files).
    void load() {
        records_.clear();
        for (auto& [id, json] : file_.load()) {
            Record r = Traits::from_json(json);
            Traits::id(r) = id;  // the map key is the id
            records_.push_back(std::move(r));
        }
    }

    // Writes the whole store atomically.
    void save() {
        std::vector<std::pair<std::string, Json>> out;
        out.reserve(records_.size());
        for (const Record& r : records_) out.emplace_back(Traits::id(r), Traits::to_json(r));
        file_.save(out);
    }

    // Every record in store order.
    const std::vector<Record>& records() const { return records_; }

    std::optional<Record> get(const std::string& id) const {
        for (const Record& r : records_)
            if (Traits::id(r) == id) return r;
        return std::nullopt;
    }

    // Gives a missing id a fresh one, stamps updated (and created when
    // missing), stores, saves and returns the stored copy.
    Record upsert(const Record& record) {
        Record stored = record;
        if (Traits::id(stored).empty()) Traits::id(stored) = Traits::new_id();
        stored.updated_utc = Traits::now();
        if (stored.created_utc.empty()) stored.created_utc = stored.updated_utc;
        change([&] {
            const auto it = find(Traits::id(stored));
            if (it != records_.end())
                *it = stored;
            else
                records_.push_back(stored);
        });
        return stored;
    }

    // A copy of the record `id` under a fresh id, named `name` or
    // "<name> (copy)", created now; not stored. KeyError when unknown.
    Record copy_of(const std::string& id, const std::optional<std::string>& name) const {
        const std::optional<Record> source = get(id);
        if (!source) throw KeyError(id);
        Record copy = *source;
        Traits::id(copy) = Traits::new_id();
        copy.name = unicode::trim(name ? *name : source->name + " (copy)");
        copy.created_utc = Traits::now();
        return copy;
    }

    // Removes and saves; false (and nothing written) when the id is unknown.
    bool remove(const std::string& id) {
        const auto it = find(id);
        if (it == records_.end()) return false;
        change([&] { records_.erase(find(id)); });
        return true;
    }

    // Removes every record that `pick` selects, saving once when any went;
    // their number.
    template <class Pick>
    std::size_t remove_if(Pick pick) {
        std::size_t removed = 0;
        if (std::none_of(records_.begin(), records_.end(), pick)) return 0;
        change([&] { removed = std::erase_if(records_, pick); });
        return removed;
    }

    const std::filesystem::path& file() const { return file_.file(); }

private:
    typename std::vector<Record>::iterator find(const std::string& id) {
        return std::find_if(records_.begin(), records_.end(), [&](const Record& r) { return Traits::id(r) == id; });
    }

    // Applies `edit` to the records and saves; a failed save restores them.
    template <class Edit>
    void change(Edit edit) {
        const std::vector<Record> before = records_;
        edit();
        try {
            save();
        } catch (...) {
            records_ = before;  // memory stays what the file holds
            throw;
        }
    }

    KeyedRecordFile file_;
    std::vector<Record> records_;
};

}  // namespace helmdeck
