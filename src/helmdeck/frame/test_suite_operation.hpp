#pragma once
// The "tests" operation: the program's regression suite run by CTest as a
// separate process over the build folder the program was started from.

#include <filesystem>

#include "helmdeck/frame/operation_descriptor.hpp"

namespace helmdeck {

// The build folder of the running program (<build>/bin/helmdeck -> <build>).
std::filesystem::path default_test_suite_dir();

// The regression suite (CTest over `suite`, the build folder).
OperationDescriptor test_suite_operation(std::filesystem::path suite);

}  // namespace helmdeck
