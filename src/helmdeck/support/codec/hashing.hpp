#pragma once
// Digests and the content hashes built on the canonical JSON form.

#include <filesystem>
#include <string>
#include <string_view>

#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

std::string sha256_hex(std::string_view data);
std::string sha512_hex(std::string_view data);
std::string sha256_file_hex(const std::filesystem::path& file);  // streams the file

// A SHA-256 fed piece by piece.
class Sha256 {
public:
    Sha256();
    void update(std::string_view data);
    // Streams the file's bytes in; throws IoError when it cannot be read.
    void update_file(const std::filesystem::path& file);
    // The digest in hex; the object is spent afterwards.
    std::string hex();

private:
    alignas(16) unsigned char state_[128];
};

// SHA-256 hex over the canonical JSON of the value.
std::string content_hash(const Json& value);
std::string content_hash(const OrderedJson& value);

// Record and observation fingerprints: the first 16 hex digits of the content hash.
std::string content_fingerprint(const Json& value);
std::string content_fingerprint(const OrderedJson& value);

}  // namespace helmdeck
