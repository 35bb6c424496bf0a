/*
 * Maps a whole regular file read-only into memory for the lifetime of the object. The constructor
 * opens, checks and maps the file, then closes the descriptor, which the mapping does not need;
 * the destructor unmaps it. Failures to open, check or map throw IoError.
 */
#include "helmdeck/support/mapped_file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "helmdeck/support/errors.hpp"

namespace helmdeck {

MappedFile::MappedFile(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw IoError("cannot read " + file.string() + ": " + std::strerror(errno));
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        throw IoError("cannot read " + file.string() + ": " + std::strerror(err ? err : EINVAL));
    }
    size_ = static_cast<std::size_t>(st.st_size);
    // mmap refuses a length of zero, so an empty file is accepted without a mapping.
    if (size_ > 0) {
        void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (p == MAP_FAILED) {
            // Saved first, since close may overwrite errno.
            const int err = errno;
            ::close(fd);
            throw IoError("cannot read " + file.string() + ": " + std::strerror(err));
        }
        ::madvise(p, size_, MADV_SEQUENTIAL);
        data_ = static_cast<const char*>(p);
    }
    ::close(fd);
}

MappedFile::~MappedFile() {
    if (data_) ::munmap(const_cast<char*>(data_), size_);
}

}  // namespace helmdeck
