// Path strings: component and extension helpers, lexical standardisation,
// link resolution that tolerates a missing tail, containment on whole
// components, and the home folder with the two tilde expansions.
#include "OstrelPlatform/Paths.h"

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

std::optional<std::string> realPath(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return std::nullopt;
    std::string result(resolved);
    std::free(resolved);
    return result;
}

// The first `count` of `pieces` as an absolute path.
std::string rooted(const std::vector<std::string>& pieces, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text += '/';
        text += pieces[i];
    }
    return text;
}

// `pieces` from `from` on, appended to `base` as join() would.
std::string appending(std::string base, const std::vector<std::string>& pieces, size_t from) {
    for (size_t i = from; i < pieces.size(); ++i) {
        if (base.empty() || base.back() != '/') base += '/';
        base += pieces[i];
    }
    return base;
}

// Resolves the longest leading run of components that realpath accepts and
// appends the rest as written. realpath resolves every shorter run on its way
// to a longer one, so a run it accepts has each shorter run accepted too: the
// longest is found by halving, in a few calls for a path of any length.
std::string resolveLeadingPart(const std::vector<std::string>& pieces) {
    size_t accepted = 0; // the root
    std::optional<std::string> resolved = realPath(rooted(pieces, pieces.size()));
    if (resolved) {
        accepted = pieces.size();
    } else {
        size_t refused = pieces.size();
        while (refused - accepted > 1) {
            const size_t middle = accepted + (refused - accepted) / 2;
            if (auto found = realPath(rooted(pieces, middle))) {
                accepted = middle;
                resolved = std::move(found);
            } else {
                refused = middle;
            }
        }
    }
    if (accepted == 0) resolved = realPath("/").value_or("/");
    return appending(std::move(*resolved), pieces, accepted);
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
    bool absolutePath = isAbsolute(path);
    std::vector<std::string> kept;
    for (auto& piece : components(path)) {
        if (piece == ".") continue;
        if (piece == "..") {
            if (!kept.empty() && kept.back() != "..") {
                kept.pop_back();
            } else if (!absolutePath) {
                // A relative path may climb above its start; an absolute one stops at the root.
                kept.push_back(piece);
            }
            continue;
        }
        kept.push_back(std::move(piece));
    }
    std::string result = absolutePath ? "/" : "";
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i > 0) result += "/";
        result += kept[i];
    }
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
    std::string first = resolveLeadingPart(components(absolute(path)));
    return standardized(resolveLeadingPart(components(standardized(first))));
}

std::string resolvingParentSteps(std::string_view path) {
    const std::string whole = absolute(path);
    const std::vector<std::string> pieces = components(whole);
    size_t lastParent = pieces.size();
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (pieces[i] == "..") lastParent = i;
    }
    if (lastParent == pieces.size()) return standardized(whole);
    std::optional<std::string> resolved = realPath(rooted(pieces, lastParent + 1));
    if (!resolved) return whole;
    std::string out = std::move(*resolved);
    for (size_t i = lastParent + 1; i < pieces.size(); ++i) {
        if (pieces[i] == ".") continue;
        if (out.back() != '/') out += '/';
        out += pieces[i];
    }
    return out;
}

bool isInside(std::string_view candidate, std::string_view root) {
    std::string standardCandidate = standardized(candidate.empty() ? "." : candidate);
    std::string standardRoot = standardized(root.empty() ? "." : root);
    if (isAbsolute(standardCandidate) != isAbsolute(standardRoot)) return false;
    auto candidatePieces = components(standardCandidate);
    auto rootPieces = components(standardRoot);
    if (!candidatePieces.empty() && candidatePieces[0] == ".") candidatePieces.clear();
    if (!rootPieces.empty() && rootPieces[0] == ".") rootPieces.clear();
    // Relative paths: how far each climbs above its start must agree, or
    // "../x" would count as inside ".".
    auto climbs = [](const std::vector<std::string>& pieces) {
        size_t n = 0;
        while (n < pieces.size() && pieces[n] == "..") ++n;
        return n;
    };
    if (climbs(candidatePieces) != climbs(rootPieces)) return false;
    if (rootPieces.size() > candidatePieces.size()) return false;
    for (size_t i = 0; i < rootPieces.size(); ++i) {
        if (rootPieces[i] != candidatePieces[i]) return false;
    }
    return true;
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
