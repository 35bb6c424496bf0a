/*
 * Answers feed addresses from a folder on disk instead of the network. The constructor fixes the
 * root once, and each call then checks the address, rebuilds its path one segment at a time below
 * that root, resolves links and reads the file within the byte limit. Refusals are thrown as
 * UpdateError. A call changes no member, so the root is the only state calls share.
 */
#include "helmdeck/datasync/feed/local_feed.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "helmdeck/datasync/update_error.hpp"
#include "helmdeck/support/text/url.hpp"

namespace helmdeck {

namespace fs = std::filesystem;

namespace {

// Compares whole path components, not text: with root "/feed", the candidate "/feedback/x" fails
// at "feed" against "feedback", where a plain prefix test would accept it.
bool is_inside(const fs::path& root, const fs::path& candidate) {
    auto r = root.begin();
    auto c = candidate.begin();
    for (; r != root.end(); ++r, ++c) {
        if (r->empty()) continue;  // a trailing separator of the root
        if (c == candidate.end() || *r != *c) return false;
    }
    return true;
}

// At most `max_bytes` + 1 bytes of a regular file; the final component is
// not followed when it is a link (the path was resolved just before).
std::string read_bounded(const fs::path& file, std::size_t max_bytes) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) throw UpdateError("ERR_FETCH:NotFound");
    struct stat st {};
    // The type is checked on the open descriptor, so it holds for the very file that is read, even
    // if the path has changed since.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw UpdateError("ERR_FETCH:NotFound");
    }
    std::string body;
    char buffer[65536];
    while (body.size() <= max_bytes) {
        // One byte past the limit is enough to prove excess: with a limit of 10 and a 12-byte
        // file, 11 bytes are read and ERR_TOO_LARGE follows.
        const std::size_t want = std::min(sizeof buffer, max_bytes + 1 - body.size());
        const ssize_t n = ::read(fd, buffer, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            throw UpdateError("ERR_FETCH:ReadError");
        }
        if (n == 0) break;
        body.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (body.size() > max_bytes) throw UpdateError("ERR_TOO_LARGE");
    return body;
}

}  // namespace

// "." and ".." pass this test, so a caller that builds paths must handle them itself, as
// operator() does.
bool is_safe_path_segment(std::string_view segment) {
    if (segment.empty() || segment.size() > 128) return false;
    return std::all_of(segment.begin(), segment.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '_' ||
               c == '-';
    });
}

LocalFeedFetch::LocalFeedFetch(const fs::path& feed_dir) {
    std::error_code ec;
    // weakly_canonical resolves the part that exists, so the folder may still be missing here.
    root_ = fs::weakly_canonical(fs::absolute(feed_dir), ec);
    if (ec) root_ = fs::absolute(feed_dir).lexically_normal();
}

std::string LocalFeedFetch::operator()(const std::string& address, const FetchOptions& options) const {
    check_fetch_target(address, options.allowed_hosts);
    const Url url = split_url(address);

    // Decoding comes before splitting, so an escaped slash or dot meets the same segment checks as
    // a plain one.
    const std::string path = percent_decode(url.path);
    if (path.find('\0') != std::string::npos || path.find('\\') != std::string::npos) throw UpdateError("ERR_FILE_URL");
    fs::path target = root_;
    bool any = false;
    std::size_t pos = 0;
    // `<=` lets the last segment through: "/db/a" gives "", "db" and "a", then `pos` is 6 and the
    // loop ends.
    while (pos <= path.size()) {
        const std::size_t slash = std::min(path.find('/', pos), path.size());
        const std::string_view segment(path.data() + pos, slash - pos);
        pos = slash + 1;
        if (segment.empty() || segment == ".") continue;
        if (segment == ".." || !is_safe_path_segment(segment)) throw UpdateError("ERR_FILE_URL");
        target /= std::string(segment);
        any = true;
    }
    if (!any) throw UpdateError("ERR_FILE_URL");

    std::error_code ec;
    // Segment checks cannot see links. Resolving the target first means that a link below the root
    // that leads elsewhere fails is_inside.
    const fs::path resolved = fs::weakly_canonical(target, ec);
    if (ec || !is_inside(root_, resolved)) throw UpdateError("ERR_FILE_URL");
    if (!fs::is_regular_file(resolved, ec)) throw UpdateError("ERR_FETCH:NotFound");
    return read_bounded(resolved, options.max_bytes);
}

}  // namespace helmdeck
