# The checkout's root: the main project's source folder, also when the fuzz
# build (its own project in fuzz/) includes this file.
get_filename_component(HELMDECK_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

# Warnings for our own code.
function(helmdeck_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# The core's warnings: shadowed names and real-to-integer conversions too,
# and under GCC every one of them stops the build (a deliberate conversion of
# a real goes through support/text/checked_number.hpp).
function(helmdeck_core_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wfloat-conversion)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# Sanitizer flags for the fuzz-style test builds.
set(HELMDECK_SANITIZE_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
# ThreadSanitizer flags for the tests of what two threads share.
set(HELMDECK_TSAN_FLAGS -fsanitize=thread -fno-omit-frame-pointer)

# The folders of src/helmdeck that make up the GUI library; every other
# folder is core.
set(HELMDECK_GUI_FOLDERS gui app)

# Collects the core sources: every folder below src/helmdeck but the GUI
# folders.
function(helmdeck_core_sources out)
    file(GLOB folders LIST_DIRECTORIES true CONFIGURE_DEPENDS ${HELMDECK_ROOT}/src/helmdeck/*)
    set(all "")
    foreach(folder ${folders})
        get_filename_component(name ${folder} NAME)
        if(NOT IS_DIRECTORY ${folder} OR name IN_LIST HELMDECK_GUI_FOLDERS)
            continue()
        endif()
        file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${folder}/*.cpp)
        list(APPEND all ${sources})
    endforeach()
    set(${out} ${all} PARENT_SCOPE)
endfunction()

# Collects the GUI sources (sources and headers, for Qt's code generator).
function(helmdeck_gui_sources out)
    set(all "")
    foreach(name ${HELMDECK_GUI_FOLDERS})
        file(GLOB_RECURSE sources CONFIGURE_DEPENDS
            ${PROJECT_SOURCE_DIR}/src/helmdeck/${name}/*.cpp ${PROJECT_SOURCE_DIR}/src/helmdeck/${name}/*.hpp)
        list(APPEND all ${sources})
    endforeach()
    list(FILTER all EXCLUDE REGEX "/src/helmdeck/app/main\\.cpp$")
    set(${out} ${all} PARENT_SCOPE)
endfunction()

function(helmdeck_link_core_deps target scope)
    target_include_directories(${target} ${scope} ${HELMDECK_ROOT}/src)
    target_link_libraries(${target} ${scope}
        nlohmann_json::nlohmann_json Threads::Threads ZLIB::ZLIB
        PkgConfig::UTF8PROC PkgConfig::SODIUM PkgConfig::LIBZIP PkgConfig::CURL
        PkgConfig::VIPS)
endfunction()

# The source tree's place, for the few files that look things up in it (the
# source-tree layout of the paths, tests and benchmarks reading shipped
# assets). Given per file so that every other object is the same in any
# checkout and the compiler cache can share it.
function(helmdeck_source_dir_definition)
    set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_DEFINITIONS HELMDECK_SOURCE_DIR="${HELMDECK_ROOT}")
endfunction()
