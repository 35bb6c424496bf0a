# Included by the main project when HELMDECK_FUZZ is on: builds the fuzz
# project (fuzz/CMakeLists.txt) with clang into <build>/fuzz as part of every
# build, and adds one test per target that runs it for a short fixed number
# of inputs from its seeds (fuzz/run --runs), so every build proves the
# targets link and find nothing on the seeds.
include(ExternalProject)

find_program(HELMDECK_CLANGXX NAMES clang++ clang++-14)
find_program(HELMDECK_CLANG NAMES clang clang-14)
if(NOT HELMDECK_CLANGXX OR NOT HELMDECK_CLANG)
    message(FATAL_ERROR "HELMDECK_FUZZ needs clang and clang++ (scripts/install-deps installs them); "
                        "configure with -DHELMDECK_FUZZ=OFF to build without the fuzz targets")
endif()

set(HELMDECK_FUZZ_RUNS 300 CACHE STRING "Inputs each fuzz target runs in the test suite")

set(fuzz_args -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=${HELMDECK_CLANGXX} -DCMAKE_C_COMPILER=${HELMDECK_CLANG})
if(CMAKE_CXX_COMPILER_LAUNCHER)
    list(APPEND fuzz_args -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
                          -DCMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER})
endif()
cmake_host_system_information(RESULT HELMDECK_CORES QUERY NUMBER_OF_LOGICAL_CORES)
ExternalProject_Add(helmdeck_fuzz
    SOURCE_DIR ${PROJECT_SOURCE_DIR}/fuzz
    BINARY_DIR ${CMAKE_BINARY_DIR}/fuzz
    CMAKE_GENERATOR ${CMAKE_GENERATOR}
    CMAKE_ARGS ${fuzz_args}
    # The inner build shares the machine with the outer one: it holds back
    # new jobs while the load is above the core count.
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> -- -l ${HELMDECK_CORES}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    USES_TERMINAL_BUILD ON)

if(HELMDECK_TESTS)
    add_test(NAME fuzz_seeds
        COMMAND ${CMAKE_COMMAND} -E env HELMDECK_BUILD=${CMAKE_BINARY_DIR}
                ${PROJECT_SOURCE_DIR}/fuzz/run --seeds-only)
    set_tests_properties(fuzz_seeds PROPERTIES FIXTURES_SETUP fuzz_seeds)
    # The test side of a target line: a test running it on its seeds.
    function(helmdeck_fuzz_target name)
        add_test(NAME fuzz_${name}
            COMMAND ${CMAKE_COMMAND} -E env HELMDECK_BUILD=${CMAKE_BINARY_DIR}
                    ${PROJECT_SOURCE_DIR}/fuzz/run --runs ${HELMDECK_FUZZ_RUNS} ${name})
        set_tests_properties(fuzz_${name} PROPERTIES FIXTURES_REQUIRED fuzz_seeds TIMEOUT 900)
    endfunction()
    include(${PROJECT_SOURCE_DIR}/fuzz/targets.cmake)
endif()
