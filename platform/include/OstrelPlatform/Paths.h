// Path helpers with the platform's string semantics: components, extensions,
// lexical standardisation, link resolution, tilde expansion and the home folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::platform::path {

// "/a/b.md" -> "b.md"; "/a/b/" -> "b"; "/" -> "/"; "" -> "".
std::string lastComponent(std::string_view path);
// Text after the last "." of the last component, without the dot:
// "a.MD" -> "MD", ".md" -> "", "a" -> "", "a.b.c" -> "c".
std::string extension(std::string_view path);
// "/x/a.b.md" -> "/x/a.b"; ".md" stays ".md".
std::string deletingExtension(std::string_view path);
// "/x/a" + "md" -> "/x/a.md".
std::string appendingExtension(std::string_view path, std::string_view ext);
// "/x/a/b" -> "/x/a"; "/x" -> "/"; "a" -> "".
std::string deletingLastComponent(std::string_view path);
// Joins with one "/" between.
std::string join(std::string_view base, std::string_view component);
// The non-empty pieces between slashes.
std::vector<std::string> components(std::string_view path);
bool isAbsolute(std::string_view path);

// Lexical standardisation: "." pieces removed, ".." removes the previous
// piece (never above the root of an absolute path), doubled slashes merged,
// no trailing "/" (except the root itself). No file-system access.
std::string standardized(std::string_view path);
// An absolute form: relative paths are taken against the current folder.
std::string absolute(std::string_view path);
// Resolves symbolic links of the existing leading part and appends the
// missing tail unchanged (standardised). Never fails. The kernel looks up
// no path of PATH_MAX bytes or more, so what lies past that is tail; the
// work is linear in the path's length and the lookups a few.
std::string resolvingSymlinks(std::string_view path);
// The item the kernel finds at `path`, named without ".." pieces: the part
// up to the last ".." is resolved as the kernel resolves it (links before a
// ".." followed, never dropped lexically) and the rest appended as written,
// "." pieces and doubled slashes aside. A path with no ".." is only
// standardised, so links in it stay as named. An absolute form throughout;
// a path whose resolved part does not exist is returned as written.
std::string resolvingParentSteps(std::string_view path);

// True when `candidate` equals `root` or lies below it, compared on whole
// components (lexically; resolve links first where that matters).
bool isInside(std::string_view candidate, std::string_view root);

// What the link resolvers above have asked the kernel to resolve in this
// process: how many paths and their bytes in all. A seam for tests that
// show a path of any length costs a few lookups of bounded size.
struct KernelLookups {
    size_t count = 0;
    size_t bytes = 0;
    bool operator==(const KernelLookups&) const = default;
};
KernelLookups kernelLookups();

// The home folder: $HOME when set and non-empty, else the password database.
std::string homeDirectory();
// Only a lone "~" and "~/..." are expanded, against homeDirectory().
std::string expandingTilde(std::string_view path);
// The same against a given home folder, for callers that carry their own.
std::string expandingTilde(std::string_view path, std::string_view homeDirectory);
// Also "~user/..." through the password database; an unknown user stays as written.
std::string expandingTildeFull(std::string_view path);

} // namespace ostrel::platform::path
