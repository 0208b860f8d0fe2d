// Path strings: component and extension helpers, lexical standardisation,
// link resolution that tolerates a missing tail, containment on whole
// components, and the home folder with the two tilde expansions.
#include "OstrelPlatform/Paths.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace ostrel::platform::path {

namespace {

// The path without trailing slashes; the root (any run of slashes alone) stays "/".
std::string_view trimTrailingSlashes(std::string_view path) {
    size_t end = path.size();
    while (end > 1 && path[end - 1] == '/') --end;
    if (end == 1 && path[0] == '/') return path.substr(0, 1);
    return path.substr(0, end);
}

// Position of the dot that starts the last component's extension, or npos.
// A dot that opens the component (a hidden name) or ends it starts none.
size_t extensionDot(std::string_view trimmed) {
    size_t slash = trimmed.rfind('/');
    size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    size_t dot = trimmed.rfind('.');
    if (dot == std::string_view::npos || dot <= start || dot + 1 >= trimmed.size()) {
        return std::string_view::npos;
    }
    return dot;
}

// Buffers for the reentrant password-database calls grow on ERANGE.
template <typename Lookup>
std::optional<std::string> homeFromPasswordDatabase(Lookup lookup) {
    long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    size_t size = suggested > 0 ? static_cast<size_t>(suggested) : 16384;
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string buffer(size, '\0');
        struct passwd entry {};
        struct passwd* found = nullptr;
        int rc = lookup(&entry, buffer.data(), buffer.size(), &found);
        if (rc == ERANGE) {
            size *= 4;
            continue;
        }
        if (rc != 0 || found == nullptr || found->pw_dir == nullptr || *found->pw_dir == '\0') {
            return std::nullopt;
        }
        return std::string(found->pw_dir);
    }
    return std::nullopt;
}

std::string currentDirectory() {
    std::string buffer(PATH_MAX, '\0');
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return "";
        buffer.resize(buffer.size() * 2);
    }
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return buffer;
}

std::atomic<size_t> lookupCount{0};
std::atomic<size_t> lookupBytes{0};

std::optional<std::string> realPath(const std::string& path) {
    lookupCount.fetch_add(1, std::memory_order_relaxed);
    lookupBytes.fetch_add(path.size(), std::memory_order_relaxed);
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return std::nullopt;
    std::string result(resolved);
    std::free(resolved);
    return result;
}

// Calls `each` with the non-empty pieces between slashes, in order.
template <class Each>
void forEachPiece(std::string_view path, Each each) {
    size_t start = 0;
    while (start < path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        if (slash > start) each(path.substr(start, slash - start));
        start = slash + 1;
    }
}

// Appends `piece` as join() would.
void appendPiece(std::string& base, std::string_view piece) {
    if (!base.empty() && base.back() != '/') base += '/';
    base += piece;
}

// Resolves the longest leading run of components that realpath accepts and
// appends the rest as written, pieces joined by single slashes. realpath
// resolves every shorter run on its way to a longer one, so a run it accepts
// has each shorter run accepted too: the longest is found by halving. The
// kernel looks up no path of PATH_MAX bytes or more, so only the runs
// shorter than that are asked about: a path of any length costs a few
// lookups of at most PATH_MAX bytes each, and the rest is appended once.
std::string resolveLeadingPart(std::string_view whole) {
    std::string runs;           // the pieces that may be looked up, each after a "/"
    std::vector<size_t> ends;   // where the run of the first k + 1 pieces ends in `runs`
    size_t rest = whole.size(); // where the pieces that cannot be looked up begin
    bool allTaken = true;
    size_t start = 0;
    while (start < whole.size()) {
        size_t slash = whole.find('/', start);
        if (slash == std::string_view::npos) slash = whole.size();
        if (slash > start) {
            const std::string_view piece = whole.substr(start, slash - start);
            if (runs.size() + 1 + piece.size() >= PATH_MAX) {
                rest = start;
                allTaken = false;
                break;
            }
            runs += '/';
            runs += piece;
            ends.push_back(runs.size());
        }
        start = slash + 1;
    }
    size_t accepted = 0; // the root
    std::optional<std::string> resolved;
    if (allTaken && !ends.empty()) resolved = realPath(runs);
    if (resolved) {
        accepted = ends.size();
    } else {
        // A run past the taken ones is one the kernel refuses.
        size_t refused = allTaken ? ends.size() : ends.size() + 1;
        while (refused - accepted > 1) {
            const size_t middle = accepted + (refused - accepted) / 2;
            if (auto found = realPath(runs.substr(0, ends[middle - 1]))) {
                accepted = middle;
                resolved = std::move(found);
            } else {
                refused = middle;
            }
        }
    }
    if (accepted == 0) resolved = realPath("/").value_or("/");
    std::string out = std::move(*resolved);
    out.reserve(out.size() + (runs.size() - (accepted == 0 ? 0 : ends[accepted - 1])) + (whole.size() - rest));
    auto append = [&out](std::string_view piece) { appendPiece(out, piece); };
    forEachPiece(std::string_view(runs).substr(accepted == 0 ? 0 : ends[accepted - 1]), append);
    forEachPiece(whole.substr(rest), append);
    return out;
}

std::string expandWithHome(std::string_view home, std::string_view rest) {
    std::string base(trimTrailingSlashes(home));
    if (rest.empty()) return base;
    // rest begins with "/"; avoid "//" when the home folder is the root.
    if (base == "/") return std::string(rest);
    return base + std::string(rest);
}

} // namespace

std::string lastComponent(std::string_view path) {
    std::string_view trimmed = trimTrailingSlashes(path);
    if (trimmed == "/") return "/";
    size_t slash = trimmed.rfind('/');
    if (slash == std::string_view::npos) return std::string(trimmed);
    return std::string(trimmed.substr(slash + 1));
}

std::string extension(std::string_view path) {
    std::string_view trimmed = trimTrailingSlashes(path);
    size_t dot = extensionDot(trimmed);
    if (dot == std::string_view::npos) return "";
    return std::string(trimmed.substr(dot + 1));
}

std::string deletingExtension(std::string_view path) {
    std::string_view trimmed = trimTrailingSlashes(path);
    size_t dot = extensionDot(trimmed);
    if (dot == std::string_view::npos) return std::string(path);
    return std::string(trimmed.substr(0, dot));
}

std::string appendingExtension(std::string_view path, std::string_view ext) {
    std::string_view trimmed = trimTrailingSlashes(path);
    if (ext.empty() || trimmed.empty() || trimmed == "/") return std::string(path);
    return std::string(trimmed) + "." + std::string(ext);
}

std::string deletingLastComponent(std::string_view path) {
    std::string_view trimmed = trimTrailingSlashes(path);
    if (trimmed == "/") return "/";
    size_t slash = trimmed.rfind('/');
    if (slash == std::string_view::npos) return "";
    std::string_view parent = trimTrailingSlashes(trimmed.substr(0, slash));
    if (parent.empty()) return "/";
    return std::string(parent);
}

std::string join(std::string_view base, std::string_view component) {
    if (base.empty()) return std::string(component);
    size_t skip = 0;
    while (skip < component.size() && component[skip] == '/') ++skip;
    component.remove_prefix(skip);
    if (component.empty()) return std::string(base);
    std::string_view trimmed = trimTrailingSlashes(base);
    if (trimmed == "/") return "/" + std::string(component);
    return std::string(trimmed) + "/" + std::string(component);
}

std::vector<std::string> components(std::string_view path) {
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        if (slash > start) pieces.emplace_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return pieces;
}

bool isAbsolute(std::string_view path) { return !path.empty() && path[0] == '/'; }

std::string standardized(std::string_view path) {
    if (path.empty()) return "";
    const bool absolutePath = isAbsolute(path);
    // One buffer, each piece appended once and cut at most once: linear in
    // the path's length.
    std::string result = absolutePath ? "/" : "";
    result.reserve(path.size());
    size_t kept = 0;   // pieces in `result`
    size_t climbs = 0; // of them, the leading ".." of a relative path
    forEachPiece(path, [&](std::string_view piece) {
        if (piece == ".") return;
        if (piece == "..") {
            if (kept > climbs) {
                const size_t slash = result.rfind('/');
                result.resize(slash == std::string::npos ? 0 : std::max<size_t>(slash, absolutePath ? 1 : 0));
                --kept;
            } else if (!absolutePath) {
                // A relative path may climb above its start; an absolute one stops at the root.
                appendPiece(result, piece);
                ++kept;
                ++climbs;
            }
            return;
        }
        appendPiece(result, piece);
        ++kept;
    });
    if (result.empty()) return ".";
    return result;
}

std::string absolute(std::string_view path) {
    if (isAbsolute(path)) return std::string(path);
    std::string cwd = currentDirectory();
    if (cwd.empty()) return std::string(path);
    return join(cwd, path);
}

std::string resolvingSymlinks(std::string_view path) {
    if (path.empty()) return "";
    // realpath handles ".." physically inside the existing part; in the
    // missing tail it is taken lexically, which needs a second pass because
    // it may climb back into the existing part.
    std::string first = resolveLeadingPart(absolute(path));
    return standardized(resolveLeadingPart(standardized(first)));
}

std::string resolvingParentSteps(std::string_view path) {
    const std::string whole = absolute(path);
    // The end of the last ".." piece, and the length of the run up to it as
    // it is looked up.
    size_t lastParentEnd = std::string::npos;
    size_t runLength = 0;
    size_t lookedUpLength = 0;
    forEachPiece(whole, [&](std::string_view piece) {
        runLength += 1 + piece.size();
        if (piece == "..") {
            lastParentEnd = static_cast<size_t>(piece.data() - whole.data()) + piece.size();
            lookedUpLength = runLength;
        }
    });
    if (lastParentEnd == std::string::npos) return standardized(whole);
    // The kernel looks up no such path: it resolves to nothing.
    if (lookedUpLength >= PATH_MAX) return whole;
    std::string run;
    forEachPiece(std::string_view(whole).substr(0, lastParentEnd), [&](std::string_view piece) {
        run += '/';
        run += piece;
    });
    std::optional<std::string> resolved = realPath(run);
    if (!resolved) return whole;
    std::string out = std::move(*resolved);
    forEachPiece(std::string_view(whole).substr(lastParentEnd), [&](std::string_view piece) {
        if (piece != ".") appendPiece(out, piece);
    });
    return out;
}

bool isInside(std::string_view candidate, std::string_view root) {
    const std::string standardCandidate = standardized(candidate.empty() ? "." : candidate);
    const std::string standardRoot = standardized(root.empty() ? "." : root);
    if (isAbsolute(standardCandidate) != isAbsolute(standardRoot)) return false;
    // Relative paths: how far each climbs above its start must agree, or
    // "../x" would count as inside ".". Standardised, the climbs lead.
    auto climbs = [](std::string_view standard) {
        size_t n = 0;
        for (;;) {
            if (standard == "..") return n + 1;
            if (!standard.starts_with("../")) return n;
            ++n;
            standard.remove_prefix(3);
        }
    };
    if (climbs(standardCandidate) != climbs(standardRoot)) return false;
    // The root itself and "." have no pieces: everything on their side is below them.
    if (standardRoot == "/" || standardRoot == ".") return true;
    // Standardised paths have single slashes and no trailing one, so whole
    // components match exactly when the root is followed by a slash or the end.
    return standardCandidate.starts_with(standardRoot) &&
           (standardCandidate.size() == standardRoot.size() || standardCandidate[standardRoot.size()] == '/');
}

KernelLookups kernelLookups() {
    return KernelLookups{lookupCount.load(std::memory_order_relaxed), lookupBytes.load(std::memory_order_relaxed)};
}

std::string homeDirectory() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    uid_t uid = ::getuid();
    auto fromDatabase =
        homeFromPasswordDatabase([uid](struct passwd* entry, char* buffer, size_t size, struct passwd** found) {
            return ::getpwuid_r(uid, entry, buffer, size, found);
        });
    // With neither, the root is the least surprising base for "~/...".
    return fromDatabase.value_or("/");
}

std::string expandingTilde(std::string_view path) {
    if (path.empty() || path[0] != '~') return std::string(path);
    if (path.size() > 1 && path[1] != '/') return std::string(path);
    return expandWithHome(homeDirectory(), path.substr(1));
}

std::string expandingTilde(std::string_view path, std::string_view home) {
    if (path.empty() || path[0] != '~') return std::string(path);
    if (path.size() > 1 && path[1] != '/') return std::string(path);
    return expandWithHome(home, path.substr(1));
}

std::string expandingTildeFull(std::string_view path) {
    if (path.empty() || path[0] != '~') return std::string(path);
    size_t slash = path.find('/');
    std::string_view user = path.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1);
    std::string_view rest = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
    if (user.empty()) return expandWithHome(homeDirectory(), rest);
    std::string name(user);
    auto home =
        homeFromPasswordDatabase([&name](struct passwd* entry, char* buffer, size_t size, struct passwd** found) {
            return ::getpwnam_r(name.c_str(), entry, buffer, size, found);
        });
    if (!home) return std::string(path);
    return expandWithHome(*home, rest);
}

} // namespace ostrel::platform::path
