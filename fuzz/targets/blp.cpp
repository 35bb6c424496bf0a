// A BLP2 texture on any bytes, from memory and from a file: the same image
// or the same refusal either way.
#include <cstdlib>

#include "fuzz_support.hpp"
#include "helmdeck/archive/blp_decoder.hpp"
#include "helmdeck/archive/casc_bytes.hpp"

namespace {

std::string outcome(const std::function<helmdeck::RgbaImage()>& decode) {
    try {
        const helmdeck::RgbaImage image = decode();
        if (image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 4) std::abort();
        return std::to_string(image.width) + "x" + std::to_string(image.height) +
               std::string(reinterpret_cast<const char*>(image.pixels.data()), image.pixels.size());
    } catch (const helmdeck::CascError& e) {
        return std::string("refused: ") + e.what();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::text_of(data, size);
    const std::string in_memory = outcome([&] { return helmdeck::decode_blp(bytes); });
    const fuzz::ScratchFolder folder;
    const auto file = folder.write("t.blp", bytes);
    const std::string from_file = outcome([&] { return helmdeck::decode_blp_file(file); });
    // The file form reads only up to the mipmap's end: it may refuse a
    // mipmap past the largest texture that memory would have decoded the
    // same way, but never decodes to something else.
    if (from_file != in_memory && !from_file.starts_with("refused: BLP mipmap ends past")) std::abort();
    return 0;
}
