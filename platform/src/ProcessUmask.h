// The process umask, read without changing it.
#pragma once

#include <sys/types.h>

namespace ostrel::platform::detail {

// From /proc/self/status rather than set and reset with umask(2), which would
// race with other threads creating files.
mode_t processUmask();

} // namespace ostrel::platform::detail
