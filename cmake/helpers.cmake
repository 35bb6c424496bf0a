# Warnings for our own code.
function(helmdeck_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# Sanitizer flags for the fuzz-style test builds.
set(HELMDECK_SANITIZE_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)

# Collects the core sources: everything below src/helmdeck except the GUI
# (ui/, the hub helmdeck_app*.cpp and main.cpp).
function(helmdeck_core_sources out)
    file(GLOB_RECURSE all CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/helmdeck/*.cpp)
    list(FILTER all EXCLUDE REGEX "/src/helmdeck/ui/")
    list(FILTER all EXCLUDE REGEX "/src/helmdeck/main\\.cpp$")
    list(FILTER all EXCLUDE REGEX "/src/helmdeck/helmdeck_app[^/]*$")
    set(${out} ${all} PARENT_SCOPE)
endfunction()

function(helmdeck_link_core_deps target scope)
    target_include_directories(${target} ${scope} ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} ${scope}
        nlohmann_json::nlohmann_json Threads::Threads ZLIB::ZLIB
        PkgConfig::UTF8PROC PkgConfig::SODIUM PkgConfig::LIBZIP PkgConfig::CURL
        PkgConfig::PCRE2 PkgConfig::VIPS)
    target_compile_definitions(${target} ${scope}
        HELMDECK_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        HELMDECK_VERSION="${PROJECT_VERSION}")
endfunction()
