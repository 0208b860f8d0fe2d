// Fixtures shared by the land area's tests.
#pragma once

#include <string>
#include <vector>

#include "OstrelMemoryKit/Foundations/PersonAliases.h"
#include "OstrelMemoryKit/Land/FollowUpRow.h"

namespace ostrel::land_test {

// The day every follow-up fixture treats as today.
inline const std::string today = "2026-03-10";

inline std::vector<std::string> ids(const std::vector<FollowUpRow>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.id);
    return out;
}

// One person known by an address, two names and a display name.
inline PersonAliases annAliases() {
    return PersonAliases({PersonIdentity("email:ann@acme.com", {"name:ann lee", "name:annie"}, "Ann Lee")});
}

} // namespace ostrel::land_test
