// Errors as values: Result, Status and the kinds of error.
#pragma once

#include <expected>
#include <string>

namespace qmm {

// What went wrong, for the caller to show; the core never shows anything itself.
enum class ErrorKind {
    NotFound,     // the file or folder is not there
    Unsafe,       // a path from a mod file that would leave its base folder
    ReadFailed,   // there, but could not be read
    WriteFailed,  // could not be created, written or replaced
    Invalid,      // content that cannot be acted on (a bad count, a missing text)
};

struct Error {
    ErrorKind kind;
    std::string message;
};

template <class T>
using Result = std::expected<T, Error>;

using Status = std::expected<void, Error>;

[[nodiscard]] inline std::unexpected<Error> Fail(ErrorKind kind, std::string message) {
    return std::unexpected(Error{kind, std::move(message)});
}

}  // namespace qmm
