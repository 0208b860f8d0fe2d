// Dot products and sums of squares in 32-bit floats.
#include "OstrelPlatform/Vector.h"

namespace ostrel::platform {

float dotProduct(const float* a, const float* b, size_t n) {
    float sum = 0;
    for (size_t i = 0; i < n; ++i) sum += a[i] * b[i];
    return sum;
}

float sumOfSquares(const float* a, size_t n) {
    float sum = 0;
    for (size_t i = 0; i < n; ++i) sum += a[i] * a[i];
    return sum;
}

} // namespace ostrel::platform
