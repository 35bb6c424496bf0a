/*
 * Sends HTTPS GETs through one bounded retry loop and builds a commit lookup and a pinned file
 * download on top of it. `latest_commit` collects its answer in memory, while `download_raw`
 * streams the body into a temporary file through the sink and restart callbacks. The sha that
 * `latest_commit` checks is what ties a download to one state of the repository. The context must
 * carry a client, because `fetch_url` uses it without a test.
 */
#include "helmdeck/online/provider_fetch.hpp"

#include <cstdio>
#include <fstream>
#include <thread>

#include "helmdeck/support/codec/hashing.hpp"
#include "helmdeck/support/json/json_reader.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace fs = std::filesystem;

namespace helmdeck {

namespace {

HttpsRequest base_request(const std::string& url, std::uint64_t max_bytes) {
    HttpsRequest r;
    r.url = url;
    r.headers = {{"User-Agent", HTTP_USER_AGENT}};
    r.connect_timeout = HTTP_TIMEOUT;
    r.idle_timeout = HTTP_TIMEOUT;
    r.max_bytes = max_bytes;
    r.max_redirects = 5;
    return r;
}

// Upper-case digits fail here, so the caller lowers them first.
bool is_hex40(const std::string& text) {
    if (text.size() != 40) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Keeps an error message short when the remote text is long: 100 bytes become the first 60 plus
// three dots.
std::string shortened(std::string text) {
    if (text.size() > 60) text = text.substr(0, 60) + "...";
    return text;
}

// The callers add their own slash, so a base ending in one would give a double slash in the
// address.
std::string trim_slash(std::string base) {
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

}  // namespace

std::string fetch_url(const FetchContext& context, const std::string& url, std::uint64_t max_bytes,
                      const std::function<void(std::string_view)>& sink, const std::function<void()>& restart) {
    HttpsRequest request = base_request(url, max_bytes);
    request.body_sink = sink;
    std::string last_error;
    for (int attempt = 1; attempt <= HTTP_RETRIES; ++attempt) {
        // Runs before the first try too, so a sink's target can be opened here. On later tries it
        // discards what a failed try had already delivered. Its own exceptions are outside the
        // `try` and end the call at once.
        if (restart) restart();
        try {
            HttpsResponse response = context.client->get(request);
            if (response.ok()) return std::move(response.body);
            // Every status that is not ok counts as a failed try, so a 404 is repeated just like a
            // 503.
            last_error = "HTTP status " + std::to_string(response.status) + " from " + response.final_url;
        } catch (const HttpsTooLargeError& e) {
            // Another try would meet the same size or redirect limit, so both refusals leave the
            // loop at once.
            throw ConnectionError("GET " + url + " refused: " + e.what());
        } catch (const HttpsRedirectError& e) {
            throw ConnectionError("GET " + url + " refused: " + e.what());
        } catch (const HttpsError& e) {
            last_error = e.what();
        }
        if (attempt < HTTP_RETRIES) {
            // With the default of 1500 ms the waits are 1500 and 3000 ms. The last failure is not
            // followed by a wait.
            const auto wait = context.retry_wait * attempt;
            if (context.sleep) context.sleep(wait);
            else std::this_thread::sleep_for(wait);
        }
    }
    throw ConnectionError("GET " + url + " failed after " + std::to_string(HTTP_RETRIES) + " tries: " + last_error);
}

CommitInfo latest_commit(const FetchContext& context, const std::string& repo) {
    const std::string url = trim_slash(context.api_base) + "/repos/" + percent_encode_path(repo) + "/commits?per_page=1";
    const std::string body = fetch_url(context, url, METADATA_BYTE_CAP);
    const std::optional<Json> read = read_json_bounded(body);
    if (!read || !read->is_array()) throw ValueError("commit list of " + repo + " is not a JSON list");
    const Json& answer = *read;
    if (answer.empty()) throw ConnectionError("no commits reported for " + repo);
    const Json& first = answer[0];
    // The iterator needs some value even when the entry is not an object. The next test checks the
    // type first, so that placeholder is not read.
    const auto sha = first.is_object() ? first.find("sha") : first.end();
    if (!first.is_object() || sha == first.end() || !sha->is_string())
        throw ValueError("commit list of " + repo + " names no sha");
    CommitInfo info;
    std::string text = sha->get<std::string>();
    for (char& c : text)
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    // The sha becomes a folder name and part of an address: nothing else passes.
    if (!is_hex40(text)) throw ValueError("commit sha of " + repo + " is not 40 hex digits: " + shortened(text));
    info.sha = text;
    const auto commit = first.find("commit");
    // The date is optional: a missing or malformed one leaves it empty and the sha is still
    // returned.
    if (commit != first.end() && commit->is_object()) {
        for (const char* who : {"committer", "author"}) {
            const auto person = commit->find(who);
            // A person entry without a text date does not end the search, so the author can still
            // supply one.
            if (person == commit->end() || !person->is_object()) continue;
            const auto date = person->find("date");
            if (date != person->end() && date->is_string()) {
                info.date = date->get<std::string>();
                break;
            }
        }
    }
    return info;
}

std::string percent_encode_path(std::string_view path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The byte must be unsigned: a negative `char` would index outside `hex` after the shift. A
    // space (0x20) gives `%20`, and 0xC3 gives digits 12 and 3, so `%C3`.
    for (unsigned char c : path) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_' || c == '~' || c == '/';
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The sha is inserted unencoded, so it must already be plain hex digits.
std::string raw_file_url(const FetchContext& context, const std::string& repo, const std::string& sha,
                         const std::string& path) {
    return trim_slash(context.raw_base) + "/" + percent_encode_path(repo) + "/" + sha + "/" + percent_encode_path(path);
}

fs::path download_raw(const FetchContext& context, const std::string& repo, const std::string& path,
                      const std::string& sha, const fs::path& folder, const std::string& file_name,
                      std::uint64_t max_bytes) {
    fs::create_directories(folder);
    const fs::path target = folder / file_name;
    const fs::path temp = folder / (file_name + ".tmp");
    std::ofstream out;
    const auto restart = [&] {
        // On the first try the stream is not open, and closing it sets the fail bit. Clearing it
        // lets the test below report on this open alone. Truncating removes the bytes of an
        // earlier try.
        out.close();
        out.clear();
        out.open(temp, std::ios::binary | std::ios::trunc);
        if (!out) throw IoError("cannot write " + temp.string());
    };
    const auto sink = [&](std::string_view piece) {
        out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        if (!out) throw IoError("cannot write " + temp.string());
    };
    try {
        fetch_url(context, raw_file_url(context, repo, sha, path), max_bytes, sink, restart);
        // Closing flushes the buffer, so a late write failure shows only now. It must be checked
        // before the rename, which would otherwise put an incomplete file in place.
        out.close();
        if (!out) throw IoError("cannot write " + temp.string());
        fs::rename(temp, target);
    } catch (...) {
        // The file is closed first because some platforms refuse to delete an open one. The
        // `error_code` form keeps a failed removal from replacing the original exception.
        out.close();
        std::error_code ec;
        fs::remove(temp, ec);
        throw;
    }
    return target;
}

std::string sha256_text(std::string_view bytes) { return sha256_hex(bytes); }

}  // namespace helmdeck
