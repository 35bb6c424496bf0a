/*
 * Reads whole files or their heads, and replaces files by writing a temporary in the same folder,
 * syncing it and renaming it over the target. Staying in one folder keeps the rename within one
 * file system, so readers see the old content or the new, not a part. The same pattern serves one
 * buffer, a group of files, and a streaming writer whose data counts only after commit(). Failures
 * surface as IoError, apart from the calls that answer with an empty optional or an error code.
 */
#include "helmdeck/support/file_io.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "helmdeck/support/errors.hpp"

namespace fs = std::filesystem;

namespace helmdeck {

namespace {

// Shared by the readers below: refuse_larger decides whether a file over max_bytes throws or is
// cut to its first max_bytes bytes.
std::string read_file_within(const fs::path& file, std::uint64_t max_bytes, bool refuse_larger) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw IoError("cannot read " + file.string() + ": " + std::strerror(errno));
    // A folder opens like a file here, and its end offset can be any huge
    // number: refuse it before that offset becomes an allocation.
    std::error_code ec;
    if (fs::is_directory(file, ec)) throw IoError("cannot read " + file.string() + ": " + std::strerror(EISDIR));
    const auto too_large = [&] {
        return IoError(file.string() + " is larger than " + std::to_string(max_bytes) + " bytes");
    };
    std::string data;
    in.seekg(0, std::ios::end);
    const auto size = in.tellg();
    // tellg() gives -1 when the end cannot be sought, so such files take the reading loop too,
    // like those of size 0.
    if (size > 0) {
        const auto bytes = static_cast<std::uint64_t>(size);
        if (bytes > max_bytes && refuse_larger) throw too_large();
        const auto wanted = static_cast<std::streamsize>(std::min(bytes, max_bytes));
        data.resize(static_cast<std::size_t>(wanted));
        in.seekg(0);
        in.read(data.data(), wanted);
        // The file may have shrunk since its size was taken; keep only the bytes that arrived.
        data.resize(static_cast<std::size_t>(in.gcount()));
    } else {
        // Files that report no size (/proc and the like) are read to their end.
        in.clear();
        in.seekg(0);
        char chunk[4096];
        // The last chunk is usually short and fails the read, so gcount() decides whether it still
        // holds data. With max_bytes 5000 a long file is read to 8192 bytes, then refused or cut
        // to 5000.
        while (data.size() < max_bytes && (in.read(chunk, sizeof chunk) || in.gcount() > 0))
            data.append(chunk, static_cast<std::size_t>(in.gcount()));
        // Reaching the end sets eofbit and failbit, which is no error here; badbit stays for the
        // check below.
        in.clear(in.rdstate() & ~(std::ios::failbit | std::ios::eofbit));
        if (data.size() > max_bytes) {
            if (refuse_larger) throw too_large();
            data.resize(static_cast<std::size_t>(max_bytes));
        }
    }
    if (in.bad()) throw IoError("cannot read " + file.string());
    return data;
}

}  // namespace

std::string read_file(const fs::path& file) {
    // The largest limit with refusal off means no limit at all.
    return read_file_within(file, std::numeric_limits<std::uint64_t>::max(), false);
}

std::string read_file(const fs::path& file, std::uint64_t max_bytes) { return read_file_within(file, max_bytes, true); }

std::string read_file_head(const fs::path& file, std::uint64_t max_bytes) {
    return read_file_within(file, max_bytes, false);
}

// A missing file, a folder or a failed read gives none; exceptions other than IoError, such as
// running out of memory, still pass through.
std::optional<std::string> try_read_file(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    try {
        return read_file(file);
    } catch (const IoError&) {
        return std::nullopt;
    }
}

// The extension is replaced, not extended: "a/config.json" gives "a/config.tmp". The name is
// predictable, so a leftover is overwritten by the next write.
fs::path temp_sibling(const fs::path& file) {
    fs::path tmp = file;
    tmp.replace_extension(".tmp");
    return tmp;
}

namespace {

// The process id separates processes and the atomic counter separates calls and threads within
// one, even if the random number repeats.
std::string random_token() {
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    return std::to_string(::getpid()) + "-" + std::to_string(rd()) + "-" + std::to_string(counter++);
}

// Returns only after fsync and close succeed, so callers rename a file whose data has reached the
// disk.
void write_and_sync(const fs::path& path, std::string_view data) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw IoError("cannot write " + path.string() + ": " + std::strerror(errno));
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            // A signal interrupted the call before it wrote anything; try the same range again.
            if (errno == EINTR) continue;
            // Saved first, because close() may change errno.
            const int err = errno;
            ::close(fd);
            throw IoError("cannot write " + path.string() + ": " + std::strerror(err));
        }
        // write() may take fewer bytes than asked, so the loop continues from where it stopped.
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0)
        throw IoError("cannot write " + path.string() + ": " + std::strerror(errno));
}

}  // namespace

void write_file_atomic(const fs::path& file, std::string_view data, const AtomicWriteOptions& options) {
    std::error_code ec;
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
    fs::path tmp = temp_sibling(file);
    // unique_temp wins over temp_suffix. Both keep the full file name: "a.json" with suffix ".new"
    // gives "a.json.new".
    if (options.unique_temp) tmp = file.parent_path() / (file.filename().string() + "." + random_token() + ".tmp");
    else if (!options.temp_suffix.empty()) tmp = file.parent_path() / (file.filename().string() + options.temp_suffix);
    try {
        write_and_sync(tmp, data);
    } catch (...) {
        fs::remove(tmp, ec);
        throw;
    }
    // Nine tries with a 50 ms pause between them wait about 400 ms in all, for a target that is
    // briefly held. Other errors end the loop at once.
    const int attempts = options.retry_on_permission ? 9 : 1;
    for (int i = 0; i < attempts; ++i) {
        int err = 0;
        // A caller's rename must return 0 or an errno value, since the result is compared with
        // EACCES and its like below.
        if (options.rename) err = options.rename(tmp, file);
        else if (::rename(tmp.c_str(), file.c_str()) != 0) err = errno;
        if (err == 0) return;
        const bool permission = err == EACCES || err == EPERM || err == EBUSY;
        if (!permission || i + 1 == attempts) {
            fs::remove(tmp, ec);
            throw IoError("cannot replace " + file.string() + ": " + std::strerror(err));
        }
        if (i < 8) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Works in two passes: every temporary is written before the first rename, so a failed write
// leaves all targets as they were.
void write_files_together(const std::vector<StagedFile>& files, const StagedWriteOptions& options) {
    std::error_code ec;
    std::vector<fs::path> temps;
    const auto remove_from = [&](std::size_t first) {
        for (std::size_t i = first; i < temps.size(); ++i) fs::remove(temps[i], ec);
    };
    try {
        for (const StagedFile& f : files) {
            if (f.file.has_parent_path()) fs::create_directories(f.file.parent_path(), ec);
            // Recorded before writing, so that a partly written temporary is removed as well.
            temps.push_back(temp_sibling(f.file));
            if (options.write) options.write(temps.back(), f.data);
            else write_and_sync(temps.back(), f.data);
        }
    } catch (...) {
        remove_from(0);
        throw;
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        int err = 0;
        if (options.rename) err = options.rename(temps[i], files[i].file);
        else if (::rename(temps[i].c_str(), files[i].file.c_str()) != 0) err = errno;
        if (err != 0) {
            // Temporaries before i have already become their targets, which keep the new data;
            // only the rest remain to be removed.
            remove_from(i);
            throw IoError("cannot replace " + files[i].file.string() + ": " + std::strerror(err));
        }
    }
}

// Opens the temporary at once, so an unwritable folder is reported here and not at the first
// write.
StagedFileWriter::StagedFileWriter(fs::path file) : file_(std::move(file)), tmp_(temp_sibling(file_)) {
    std::error_code ec;
    if (file_.has_parent_path()) fs::create_directories(file_.parent_path(), ec);
    fd_ = ::open(tmp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) throw IoError("cannot write " + tmp_.string() + ": " + std::strerror(errno));
    buffer_.reserve(1 << 20);
}

// Without a successful commit() the temporary is deleted and buffered bytes are dropped, even
// after finish().
StagedFileWriter::~StagedFileWriter() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) {
        std::error_code ec;
        fs::remove(tmp_, ec);
    }
}

// The buffer is emptied only when all of it is written.
void StagedFileWriter::flush_buffer() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw IoError("cannot write " + tmp_.string() + ": " + std::strerror(errno));
        }
        done += static_cast<std::size_t>(n);
    }
    buffer_.clear();
}

void StagedFileWriter::write(std::string_view data) {
    if (finished_) throw IoError("cannot write " + tmp_.string() + ": already finished");
    written_ += data.size();
    // The buffer holds at most 1 MiB (1048576 bytes): with 1000000 held, 100000 more flushes first
    // and then starts a new buffer. A single piece over 1 MiB is written out directly afterwards,
    // which keeps the order of the bytes.
    if (buffer_.size() + data.size() > (1u << 20)) {
        flush_buffer();
        if (data.size() > (1u << 20)) {
            buffer_.assign(data);
            flush_buffer();
            return;
        }
    }
    buffer_.append(data);
}

void StagedFileWriter::finish() {
    if (finished_) return;
    flush_buffer();
    const int fd = fd_;
    // Given up before fsync and close, so the destructor cannot close the same descriptor twice.
    fd_ = -1;
    if (::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        throw IoError("cannot write " + tmp_.string() + ": " + std::strerror(err));
    }
    if (::close(fd) != 0) throw IoError("cannot write " + tmp_.string() + ": " + std::strerror(errno));
    finished_ = true;
}

void StagedFileWriter::commit() {
    // Does nothing if the caller has already finished the file.
    finish();
    if (::rename(tmp_.c_str(), file_.c_str()) != 0)
        throw IoError("cannot replace " + file_.string() + ": " + std::strerror(errno));
    // Set only after the rename; if that fails, the destructor still removes the temporary.
    committed_ = true;
}

// Only finds a free name and creates nothing.
fs::path unique_sibling(const fs::path& file, const std::string& suffix) {
    const fs::path dir = file.parent_path();
    const std::string base = file.filename().string();
    fs::path candidate = dir / (base + suffix);
    std::error_code ec;
    if (!fs::exists(candidate, ec)) return candidate;
    // Insert the counter before the suffix's own extension: "x.corrupt.1.json".
    const fs::path suffix_path(suffix);
    // For ".corrupt.json" this is ".json", leaving the stem ".corrupt". A suffix with a single
    // leading dot, like ".bak", has no extension, so the counter goes last: "x.bak.1".
    const std::string ext = suffix_path.extension().string();
    const std::string stem = suffix.substr(0, suffix.size() - ext.size());
    for (int n = 1;; ++n) {
        candidate = dir / (base + stem + "." + std::to_string(n) + ext);
        if (!fs::exists(candidate, ec)) return candidate;
    }
}

// On failure ec is set and the stamp is a default one, so check ec before using it.
FileStamp file_stamp(const fs::path& file, std::error_code& ec) {
    const auto size = fs::file_size(file, ec);
    if (ec) return {};
    const auto written = fs::last_write_time(file, ec);
    if (ec) return {};
    // file_clock has an epoch of its own; converting to system time makes the count nanoseconds
    // since the Unix epoch.
    const auto since_epoch = std::chrono::file_clock::to_sys(written).time_since_epoch();
    return FileStamp{static_cast<std::uint64_t>(size),
                     std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count()};
}

FileStamp file_stamp(const fs::path& file) {
    std::error_code ec;
    const FileStamp stamp = file_stamp(file, ec);
    if (ec) throw IoError("cannot examine " + file.string() + ": " + ec.message());
    return stamp;
}

}  // namespace helmdeck
