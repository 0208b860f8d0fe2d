// Codes and exit statuses of CLIError, looked up by case in one table.
#include "OstrelCLI/CLIError.h"

#include <array>

#include "OstrelPlatform/Text.h"

namespace ostrel {

namespace {

struct CaseInfo {
    std::string_view code;
    int exitStatus;
};

// Indexed by CLIError::Case. "not_found" has the lowest status on purpose.
constexpr std::array<CaseInfo, 5> caseTable{{
    {"invalid_input", 4},
    {"not_found", 3},
    {"database_unavailable", 5},
    {"database_error", 6},
    {"app_unreachable", 7},
}};

} // namespace

platform::Json ErrorBody::toJson() const {
    platform::Json object = platform::Json::object();
    object["code"] = code;
    object["message"] = message;
    if (fix) object["fix"] = *fix;
    return object;
}

// A message may name a path the user gave, which need not be UTF-8; the
// envelope shows it repaired.
CLIError::CLIError(Case errorCase, std::string message, std::optional<std::string> fix)
    : std::runtime_error(platform::text::repairUTF8(message)), errorCase(errorCase),
      message(platform::text::repairUTF8(message)),
      fix(fix ? std::optional<std::string>(platform::text::repairUTF8(*fix)) : std::nullopt) {}

CLIError CLIError::invalidInput(std::string message, std::optional<std::string> fix) {
    return CLIError(Case::invalidInput, std::move(message), std::move(fix));
}
CLIError CLIError::notFound(std::string message, std::optional<std::string> fix) {
    return CLIError(Case::notFound, std::move(message), std::move(fix));
}
CLIError CLIError::databaseUnavailable(std::string message, std::optional<std::string> fix) {
    return CLIError(Case::databaseUnavailable, std::move(message), std::move(fix));
}
CLIError CLIError::databaseError(std::string message, std::optional<std::string> fix) {
    return CLIError(Case::databaseError, std::move(message), std::move(fix));
}
CLIError CLIError::appUnreachable(std::string message, std::optional<std::string> fix) {
    return CLIError(Case::appUnreachable, std::move(message), std::move(fix));
}

std::string_view CLIError::code() const { return caseTable[static_cast<size_t>(errorCase)].code; }

int CLIError::exitStatus() const { return caseTable[static_cast<size_t>(errorCase)].exitStatus; }

ErrorBody CLIError::errorBody() const { return ErrorBody{std::string(code()), message, fix}; }

} // namespace ostrel
