// Derived values of a follow-up row.
#include "OstrelMemoryKit/Land/FollowUpRow.h"

namespace ostrel {

std::string FollowUpRow::lastTouched() const {
    if (const auto* moved = std::get_if<Renegotiated>(&status))
        return moved->sourceDate > said ? moved->sourceDate : said;
    return said;
}

} // namespace ostrel
