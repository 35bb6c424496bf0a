/*
 * Turns an exception into a "TypeName: message" line by testing its dynamic type, derived classes
 * before their bases. Project errors name themselves; the others get a fixed name, down to plain
 * "Exception".
 */
#include "helmdeck/support/errors.hpp"

#include <filesystem>
#include <new>
#include <system_error>
#include <typeinfo>

#include <nlohmann/json.hpp>

namespace helmdeck {

std::string exception_type_name(const std::exception& error) {
    // Must come first: HelmdeckError is itself a runtime_error and would otherwise read
    // "RuntimeError".
    if (auto* own = dynamic_cast<const HelmdeckError*>(&error)) return own->type_name();
    if (dynamic_cast<const std::filesystem::filesystem_error*>(&error)) return "OSError";
    if (dynamic_cast<const std::system_error*>(&error)) return "OSError";
    if (dynamic_cast<const nlohmann::json::exception*>(&error)) return "JSONDecodeError";
    if (dynamic_cast<const std::bad_alloc*>(&error)) return "MemoryError";
    if (dynamic_cast<const std::out_of_range*>(&error)) return "IndexError";
    if (dynamic_cast<const std::invalid_argument*>(&error)) return "ValueError";
    if (dynamic_cast<const std::runtime_error*>(&error)) return "RuntimeError";
    return "Exception";
}

std::string describe_exception(const std::exception& error) {
    return exception_type_name(error) + ": " + error.what();
}

std::string describe_exception(std::exception_ptr error) {
    try {
        // Rethrowing a null pointer is undefined behaviour, so null skips the throw and reaches
        // "no error" below.
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return describe_exception(e);
    } catch (...) {
        return "Exception: unknown error";
    }
    return "Exception: no error";
}

}  // namespace helmdeck
