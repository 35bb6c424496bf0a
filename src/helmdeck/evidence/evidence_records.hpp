#pragma once
// The evidence collector's records in the account saved variables, read by
// text patterns without running any Lua: from the first "records" key on,
// every brace pair that holds no further brace is one table; its
// `["name"] = value` fields (a quoted string with its escapes kept as they
// stand, a number without exponent, true or false) make a flat record, and
// a table without an `event` field is no record. A table holding a nested
// table is therefore lost as a whole (only the nested one is innermost).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <filesystem>
#include <string_view>
#include <vector>

#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

// An evidence file that is no saved-variables file at all.
HELMDECK_ERROR_TYPE(EvidenceFileError, IoError);

// A flat record: field name -> text, integer (a whole number), real or boolean.
using EvidenceRecord = Json;

// The records of the text in file order; with a limit above 0 at most that many.
std::vector<EvidenceRecord> parse_beta_text(std::string_view text, std::size_t limit = 0);
// The same over a file read by read_evidence_text and checked by
// refuse_unreadable_evidence.
std::vector<EvidenceRecord> parse_beta_sv(const std::filesystem::path& path, std::size_t limit = 0);

// An evidence file as UTF-8 text, undecodable bytes replaced; throws IoError
// when it cannot be read or holds more than MAX_SAVED_VARIABLES_BYTES.
std::string read_evidence_text(const std::filesystem::path& path);

// A damaged file still gives the complete records it holds; one that gives
// none is told apart from a file without evidence here: when the Lua data
// reader refuses the text (nested too deep, unclosed tables, stray bytes, an
// unterminated string), throws EvidenceFileError "unreadable: " followed by
// the reader's message.
void refuse_unreadable_evidence(std::string_view text);

// A record's field as a whole number: an integer, or a real whose value is
// whole (fractions cut when `truncate`); none for text, booleans and absence.
std::optional<std::int64_t> record_int(const EvidenceRecord& record, const char* key, bool truncate = false);
// A record's field as a number (integers and reals); none otherwise.
std::optional<double> record_number(const EvidenceRecord& record, const char* key);
// A record's text field; empty when absent or not text.
std::string record_text(const EvidenceRecord& record, const char* key);

}  // namespace helmdeck
