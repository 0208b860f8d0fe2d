// Helpers shared by the test programs: private temporary folders and the
// locations of fixtures and of the shared sample files.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "OstrelPlatform/Time.h"

namespace ostrel::testing {

// A small seeded generator (xorshift64) for property tests: a number below
// `bound` at each call, the same sequence for the same seed on every machine.
struct XorShift {
    uint64_t seed;
    size_t operator()(size_t bound) {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return static_cast<size_t>(seed % bound);
    }
};

// A fresh folder below the system's temporary folder, removed with its
// contents when the value goes away.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "ostrel-test-XXXXXX").string();
        char* made = ::mkdtemp(tmpl.data());
        if (made == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = made;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& child) const { return path_ + "/" + child; }

private:
    std::string path_;
};

inline void writeFile(const std::string& path, const std::string& contents) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
}

// A file of `bytes` that takes no disk (sparse: only its size is set), such
// as one of 64 GB that no reader may take in whole.
inline void writeSparseFile(const std::string& path, unsigned long long bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc).close();
    std::filesystem::resize_file(path, bytes);
}

// 64 GB, more than any whole-file read takes in.
inline constexpr unsigned long long kHugeFileBytes = 64ull << 30;

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// The shared real-world sample files; tests that need them skip when absent.
inline std::string samplesDir() {
    if (const char* env = std::getenv("OSTREL_SAMPLES_DIR"); env != nullptr && *env != '\0') return env;
#ifdef OSTREL_SAMPLES_DIR
    return OSTREL_SAMPLES_DIR;
#else
    return "";
#endif
}

// An instant from an ISO 8601 text; a malformed fixture fails loudly.
inline platform::Instant at(const char* iso) {
    auto instant = platform::parseISO8601(iso);
    if (!instant) throw std::runtime_error(std::string("bad instant ") + iso);
    return *instant;
}

// Instants at the edges of what an ISO 8601 stamp of a record can hold, and
// whether a writer may write each (its reader refuses the others).
struct StampEdge {
    const char* name;
    platform::Instant instant;
    bool writable;
};

inline std::vector<StampEdge> stampEdges() {
    return {
        {"last second of 9999", at("9999-12-31T23:59:59Z"), true},
        {"its last fraction", at("9999-12-31T23:59:59Z").advanced(0.9), true},
        {"first second of 10000", at("9999-12-31T23:59:59Z").advanced(1), false},
        {"first second of 0000", at("0000-01-01T00:00:00Z"), true},
        {"a second before 0000", at("0000-01-01T00:00:00Z").advanced(-1), false},
        {"infinity", platform::Instant{std::numeric_limits<double>::infinity()}, false},
        {"not a number", platform::Instant{std::numeric_limits<double>::quiet_NaN()}, false},
    };
}

inline std::string sourceDir() {
#ifdef OSTREL_SOURCE_DIR
    return OSTREL_SOURCE_DIR;
#else
    return ".";
#endif
}

// Set OSTREL_UPDATE_GOLDENS=1 to rewrite the expected files from the current
// output (then review the diff).
inline bool updatingGoldens() {
    const char* value = std::getenv("OSTREL_UPDATE_GOLDENS");
    return value != nullptr && std::string(value) == "1";
}

} // namespace ostrel::testing
