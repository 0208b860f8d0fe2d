// Single-precision vector arithmetic for sentence vectors. Plain loops in
// element order, so results are the same on every machine and build.
#pragma once

#include <cstddef>

namespace ostrel::platform {

// The sum of a[i] * b[i] over n elements.
float dotProduct(const float* a, const float* b, size_t n);
// The sum of a[i] * a[i] over n elements.
float sumOfSquares(const float* a, size_t n);

} // namespace ostrel::platform
