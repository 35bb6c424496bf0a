#pragma once
// The base of every exception the program raises on purpose. Each type has a
// stable, readable type name so that failures read "TypeName: message" in
// operation results, logs and the probe's standard error.

#include <exception>
#include <stdexcept>
#include <string>

namespace helmdeck {

class HelmdeckError : public std::runtime_error {
public:
    explicit HelmdeckError(const std::string& message) : std::runtime_error(message) {}
    virtual const char* type_name() const noexcept { return "HelmdeckError"; }
};

// Declares an error type with its stable name:
//   HELMDECK_ERROR_TYPE(LuaDataError, HelmdeckError);
#define HELMDECK_ERROR_TYPE(Name, Base)                                       \
    class Name : public Base {                                                \
        using BaseError = Base;                                               \
    public:                                                                   \
        using BaseError::BaseError;                                           \
        const char* type_name() const noexcept override { return #Name; }     \
    }

// Generic failures of files and values that have no dedicated type.
HELMDECK_ERROR_TYPE(IoError, HelmdeckError);
HELMDECK_ERROR_TYPE(ValueError, HelmdeckError);
// A lookup of an id or key that does not exist; the message names it.
HELMDECK_ERROR_TYPE(KeyError, HelmdeckError);

// "TypeName: message" for any exception: our own types give their name,
// standard ones a fixed readable name.
std::string describe_exception(const std::exception& error);
std::string describe_exception(std::exception_ptr error);

// The type name alone, as describe_exception() writes it.
std::string exception_type_name(const std::exception& error);

}  // namespace helmdeck
