#pragma once
// The staged files the review pages read at every showing, each parsed once
// per change: the persisted candidate rows, the review advisories and the
// location proposals are kept with the stamp (size and time) of the file
// they came from and read again only when that stamp changes, so a showing
// stays near a frame. Window thread only.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "helmdeck/discovery/candidate_record.hpp"
#include "helmdeck/discovery/review/review_feed.hpp"
#include "helmdeck/evidence/location_sync.hpp"
#include "helmdeck/support/file_io.hpp"

namespace helmdeck {

class ReviewFiles {
public:
    explicit ReviewFiles(std::filesystem::path staging) : staging_(std::move(staging)) {}

    // None when the file is missing, unreadable or foreign.
    std::shared_ptr<const CandidateRun> candidates();
    // Empty when the file is missing or cannot be read.
    std::shared_ptr<const std::map<QuestId, ReviewAdvisory>> advisories();
    std::shared_ptr<const LocationProposals> proposals();
    // "prepare_summary.json" read as JSON; none when absent or unreadable.
    std::optional<Json> summary();

    const std::filesystem::path& staging() const { return staging_; }
    std::filesystem::path sync_file() const;
    // How often a file was parsed so far (the benchmark reads it).
    int parses() const { return parses_; }

private:
    template <class T>
    struct Cached {
        std::optional<FileStamp> stamp;
        std::shared_ptr<const T> value;
    };
    // Whether the cached value is still that of the file (missing: stamp none).
    template <class T, class Load>
    std::shared_ptr<const T> cached(Cached<T>& slot, const std::filesystem::path& file, Load load);

    std::filesystem::path staging_;
    Cached<std::optional<CandidateRun>> candidates_;
    Cached<std::map<QuestId, ReviewAdvisory>> advisories_;
    Cached<LocationProposals> proposals_;
    Cached<std::optional<Json>> summary_;
    int parses_ = 0;
};

}  // namespace helmdeck
