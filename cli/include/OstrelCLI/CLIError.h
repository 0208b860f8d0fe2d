// The one error that ostrel-cli reports as JSON: five cases, each with a
// message and an optional hint, mapping to a code and an exit status.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "OstrelPlatform/Json.h"

namespace ostrel {

// The error object of a failure envelope; `fix` is left out when absent.
struct ErrorBody {
    std::string code;
    std::string message;
    std::optional<std::string> fix;

    platform::Json toJson() const;
    bool operator==(const ErrorBody&) const = default;
};

class CLIError : public std::runtime_error {
public:
    enum class Case { invalidInput, notFound, databaseUnavailable, databaseError, appUnreachable };

    CLIError(Case errorCase, std::string message, std::optional<std::string> fix = std::nullopt);

    static CLIError invalidInput(std::string message, std::optional<std::string> fix = std::nullopt);
    static CLIError notFound(std::string message, std::optional<std::string> fix = std::nullopt);
    static CLIError databaseUnavailable(std::string message, std::optional<std::string> fix = std::nullopt);
    static CLIError databaseError(std::string message, std::optional<std::string> fix = std::nullopt);
    static CLIError appUnreachable(std::string message, std::optional<std::string> fix = std::nullopt);

    Case errorCase;
    std::string message;
    std::optional<std::string> fix;

    // "invalid_input", "not_found", "database_unavailable", "database_error", "app_unreachable".
    std::string_view code() const;
    // 4, 3, 5, 6, 7 in the order of the cases.
    int exitStatus() const;
    ErrorBody errorBody() const;
};

} // namespace ostrel
