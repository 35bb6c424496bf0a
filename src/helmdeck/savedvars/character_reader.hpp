#pragma once
// Reading one character's saved variables ("WayloftCharDB") into a
// `CharacterSnapshot`: identity from the addon's export or identity table,
// progress from the full export when there is one, else gathered from the
// route engine's signatures and the candidate states. The file is read as
// data by the Lua data reader, never executed.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "helmdeck/coverage/character_progress.hpp"

namespace helmdeck {

// A snapshot, or the failure of a file that cannot be used.
struct CharacterReading {
    std::optional<CharacterSnapshot> snapshot;  // set when ok
    std::string error;                          // set when not ok
    CharacterScanRow source;
    bool ok() const { return snapshot.has_value(); }
};

CharacterReading read_character(const std::filesystem::path& path, const CharacterScanRow& meta);
// The same on text already read (the file's bytes).
CharacterReading read_character_text(std::string_view text, const CharacterScanRow& meta);

// The quest ids of one route signature "<level>|<id>=<state>[:counts];…" by
// the first letter of the state: T turned in, R ready, A active.
struct SignatureSets {
    QuestIdSet turned_in, ready, active;
};
SignatureSets parse_sig(std::string_view sig);

// The canonical race token of a raw race value and the faction found.
std::string race_token(std::string_view raw_race, const std::optional<std::string>& faction);

}  // namespace helmdeck
