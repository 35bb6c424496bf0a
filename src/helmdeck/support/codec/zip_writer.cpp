#include "helmdeck/support/codec/zip_writer.hpp"

#include <random>
#include <system_error>

#include <unistd.h>
#include <zip.h>

#include "helmdeck/support/errors.hpp"

namespace fs = std::filesystem;

namespace helmdeck {
namespace {

std::string zip_error_text(zip_t* archive) {
    const char* text = archive ? zip_strerror(archive) : nullptr;
    return text ? text : "unknown ZIP error";
}

}  // namespace

void write_zip(const fs::path& zip_path, const std::vector<ZipEntry>& entries) {
    std::error_code ec;
    if (zip_path.has_parent_path()) fs::create_directories(zip_path.parent_path(), ec);
    std::random_device rd;
    const fs::path tmp = zip_path.parent_path() /
                         (zip_path.filename().string() + "." + std::to_string(::getpid()) + "-" + std::to_string(rd()) + ".tmp");
    int err = 0;
    zip_t* archive = zip_open(tmp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!archive) throw IoError("cannot create " + tmp.string());
    for (const auto& entry : entries) {
        zip_source_t* source = entry.file.empty()
                                   ? zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0)
                                   : zip_source_file(archive, entry.file.c_str(), 0, -1);
        if (!source) {
            const std::string why = zip_error_text(archive);
            zip_discard(archive);
            fs::remove(tmp, ec);
            throw IoError("cannot add " + entry.name + " to " + zip_path.string() + ": " + why);
        }
        const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0 || zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0) != 0) {
            const std::string why = zip_error_text(archive);
            if (index < 0) zip_source_free(source);
            zip_discard(archive);
            fs::remove(tmp, ec);
            throw IoError("cannot add " + entry.name + " to " + zip_path.string() + ": " + why);
        }
    }
    if (zip_close(archive) != 0) {
        const std::string why = zip_error_text(archive);
        zip_discard(archive);
        fs::remove(tmp, ec);
        throw IoError("cannot write " + zip_path.string() + ": " + why);
    }
    fs::rename(tmp, zip_path, ec);
    if (ec) {
        fs::remove(tmp, ec);
        throw IoError("cannot replace " + zip_path.string());
    }
}

std::vector<ZipEntry> read_zip(const fs::path& zip_path) {
    int err = 0;
    zip_t* archive = zip_open(zip_path.c_str(), ZIP_RDONLY, &err);
    if (!archive) throw IoError("cannot open " + zip_path.string());
    std::vector<ZipEntry> entries;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) != 0) continue;
        ZipEntry entry{st.name ? st.name : "", std::string(static_cast<std::size_t>(st.size), '\0')};
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        if (file) {
            zip_fread(file, entry.data.data(), st.size);
            zip_fclose(file);
        }
        entries.push_back(std::move(entry));
    }
    zip_close(archive);
    return entries;
}

}  // namespace helmdeck
