#pragma once
// The hub's background operation "validate" (started with `item` "staged"
// for the rebuild's staged bundle, anything else for the repository's
// frozen one) and the job "validate-staged". A missing bundle is refused
// before anything starts.

#include <filesystem>
#include <functional>
#include <optional>

#include "helmdeck/bundlecheck/bundle_validation.hpp"
#include "helmdeck/frame/job_queue.hpp"
#include "helmdeck/frame/operation_descriptor.hpp"

namespace helmdeck {

inline constexpr const char* VALIDATE_OPERATION = "validate";
inline constexpr const char* VALIDATE_JOB = "validate-staged";

struct ValidateHooks {
    // Tells the user that the bundle is not there.
    std::function<void(const std::filesystem::path& bundle)> bundle_missing;
    // Test seam: the validator's time limit.
    std::optional<std::chrono::milliseconds> timeout;
};

// The bundle a start validates: "staged" the staged bundle, else the frozen one.
std::filesystem::path bundle_to_validate(const Paths& paths, const std::string& which);

// Its value is a BundleValidation; logs "Validace: rc=… CRITICAL=… HIGH=…";
// result page "testlab"; each validator line is progress "validate: <line>".
OperationDescriptor validate_operation(ValidateHooks hooks);

// The job: the validation of the staged bundle as to_json(BundleValidation).
JobHandler validate_staged_job(const Paths& paths, std::optional<std::chrono::milliseconds> timeout = std::nullopt);

}  // namespace helmdeck
