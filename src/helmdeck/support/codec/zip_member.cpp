/*
 * Finds one archive member by name and inflates it in chunks, returning its bytes only when the
 * whole member was read within the cap. Failures of the member give an empty result; failure to
 * open the archive throws.
 */
#include "helmdeck/support/codec/zip_member.hpp"

#include <zip.h>

#include "helmdeck/support/errors.hpp"

namespace helmdeck {

std::optional<std::string> read_zip_member(const std::filesystem::path& zip_path, const std::string& name,
                                           std::uint64_t max_bytes) {
    int err = 0;
    zip_t* archive = zip_open(zip_path.c_str(), ZIP_RDONLY, &err);
    if (!archive) throw IoError("cannot open " + zip_path.string());
    std::optional<std::string> out;
    zip_stat_t st;
    zip_stat_init(&st);
    // The recorded size rules out an oversized member before any of it is inflated.
    if (zip_stat(archive, name.c_str(), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && st.size <= max_bytes) {
        if (zip_file_t* file = zip_fopen(archive, name.c_str(), 0)) {
            std::string data;
            std::string chunk(1 << 16, '\0');
            bool whole = true;
            for (;;) {
                const zip_int64_t n = zip_fread(file, chunk.data(), chunk.size());
                if (n < 0) {
                    whole = false;
                    break;
                }
                if (n == 0) break;
                data.append(chunk.data(), static_cast<std::size_t>(n));
                // Checked again on the bytes actually produced, so the cap does not rest on the
                // recorded size alone.
                if (data.size() > max_bytes) {
                    whole = false;
                    break;
                }
            }
            if (zip_fclose(file) != 0) whole = false;
            if (whole) out = std::move(data);
        }
    }
    // Closes the archive without writing anything back.
    zip_discard(archive);
    return out;
}

}  // namespace helmdeck
