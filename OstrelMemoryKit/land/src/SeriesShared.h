// Helpers the series rules and the thread detector share (private to the land
// area).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "OstrelPlatform/Text.h"

namespace ostrel::land_series {

// A pointer to each item, in order: views that can be reordered and grouped
// without copying the items.
template <class T>
std::vector<const T*> pointersTo(const std::vector<T>& items) {
    std::vector<const T*> out;
    out.reserve(items.size());
    for (const T& item : items) out.push_back(&item);
    return out;
}

} // namespace ostrel::land_series
