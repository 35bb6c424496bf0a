// Hostile correction records and store documents against the sanitized core:
// validation, labels, the effective sides and the store operations must
// take any JSON without a crash or sanitizer report. The store operations
// may refuse a record without a quest id or a malformed document
// (ValueError) and nothing else.

#include <gtest/gtest.h>

#include <random>

#include "helmdeck/corrections/correction_store.hpp"
#include "helmdeck/corrections/effective_endpoints.hpp"

using namespace helmdeck;

namespace {

// A random JSON value: scalars of every type, and the record's own keys so
// that the checks reach their deeper branches.
Json random_value(std::mt19937& rng, int depth) {
    static const char* const keys[] = {"qid", "status", "rev", "pickup", "turnin", "objectives", "x", "y",
                                       "mapID", "entityType", "entityId", "name", "desc", "history",
                                       "records", "revisions", "before", "after", "createdUtc", "note"};
    static const char* const texts[] = {"", "APPROVED", "npc", "NPC", "1413", "\xc3\xa9", " ", "DRAFT"};
    const int kind = static_cast<int>(rng() % (depth > 3 ? 7 : 9));
    switch (kind) {
        case 0: return nullptr;
        case 1: return rng() % 2 == 0;
        case 2: return static_cast<long long>(rng() % 5) - 1;
        case 3: return static_cast<double>(rng() % 2000) / 1000.0 - 0.5;
        case 4: return texts[rng() % std::size(texts)];
        case 5: return std::numeric_limits<long long>::max();
        case 6: return static_cast<unsigned long long>(std::numeric_limits<unsigned long long>::max());
        case 7: {
            Json list = Json::array();
            for (unsigned i = rng() % 4; i > 0; --i) list.push_back(random_value(rng, depth + 1));
            return list;
        }
        default: {
            Json obj = Json::object();
            for (unsigned i = rng() % 6; i > 0; --i) obj[keys[rng() % std::size(keys)]] = random_value(rng, depth + 1);
            return obj;
        }
    }
}

}  // namespace

TEST(CorrectionFuzz, AnyRecordAndStoreDocument) {
    std::mt19937 rng(20261221);
    const std::set<long long> known{1413};
    for (int round = 0; round < 3000; ++round) {
        Json doc = random_value(rng, 0);
        if (!doc.is_object()) doc = Json{{"pickup", doc}, {"objectives", Json::array({doc, doc})}};
        const QuestCorrection record(doc);
        (void)validate_correction(record, known, 1413);
        (void)validate_correction(record, std::nullopt, std::nullopt);
        (void)summarize_record(record);
        (void)effective_sides(EndpointPair{}, record);
        (void)approved_objectives(record);

        Json store = random_value(rng, 1);
        if (!store.is_object()) store = empty_store();
        try {
            (void)apply_op(store, correction::OP_APPROVE, record, "fuzz");
        } catch (const ValueError&) {
        } catch (const std::exception& e) {
            ADD_FAILURE() << "apply_op: " << e.what() << " for " << doc.dump();
        }
        try {
            (void)approved_overlay(store);
            while (undo_last(store)) {
            }
        } catch (const ValueError&) {
        } catch (const std::exception& e) {
            ADD_FAILURE() << "store: " << e.what() << " for " << store.dump();
        }
    }
}
