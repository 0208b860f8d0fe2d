// Fields the global key must never draft into: password fields, password and
// clipboard managers, banking and brokerage applications and sites, browser
// extension pages, the desktop application itself, and what the user listed.
// `reason` is asked before a press is planned.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelPlatform/JsonFwd.h"

namespace ostrel {

struct KeyExclusions {
    KeyExclusions() = delete;

    struct Target {
        std::string bundleID;                 // the application owning the field
        std::optional<std::string> url{};     // the page, in a browser
        std::optional<std::string> role{};    // accessibility role
        std::optional<std::string> subrole{}; // accessibility subrole
        bool operator==(const Target&) const = default;
    };

    enum class Reason {
        secureField,
        passwordManager,
        clipboardManager,
        finance,
        browserExtension,
        undoNotClean,
        ostrel,
        personList
    };

    static constexpr std::string_view secureRole = "AXSecureTextField";

    // Lower-case bundle-identifier prefixes ("maker." for all of a maker's
    // applications, a whole identifier for one application).
    static const std::vector<std::string>& passwordManagers();
    static const std::vector<std::string>& clipboardManagers();
    static const std::vector<std::string>& financeApps();
    static const std::vector<std::string>& undoExcluded();
    static const std::set<std::string>& extensionSchemes();
    // Lower-case web domains without "www."; each covers its subdomains.
    static const std::vector<std::string>& passwordHosts();
    static const std::vector<std::string>& financeHosts();

    // The first rule that refuses the field, or nothing when the key may act.
    // `personList`: the user's bundle identifiers and web domains.
    static std::optional<Reason> reason(const Target& target, const std::vector<std::string>& personList,
                                        const std::optional<std::string>& ownBundleID);
    static bool isSecure(const std::optional<std::string>& role, const std::optional<std::string>& subrole);
    // `bundleID` (lower-cased) begins with some prefix, lower-cased.
    static bool matches(std::string_view bundleID, const std::vector<std::string>& prefixes);
    // The host of "scheme://[userinfo@]host[:port]/...", lower-cased, without
    // one trailing dot and a leading "www."; IPv6 literals lose their
    // brackets. Nothing for a text that is no such URL, or whose host is empty
    // or has an empty label.
    static std::optional<std::string> host(std::string_view url);
    // The host equals a domain or ends with "." and the domain.
    static bool hostMatches(std::string_view host, const std::vector<std::string>& domains);
};

std::string_view rawValue(KeyExclusions::Reason reason);
std::optional<KeyExclusions::Reason> keyExclusionReasonFromRawValue(std::string_view raw);
const std::vector<KeyExclusions::Reason>& allKeyExclusionReasons();
// The bare raw-value string; decoding throws platform::JsonDecodingError for anything else.
platform::Json toJson(KeyExclusions::Reason reason);
KeyExclusions::Reason keyExclusionReasonFromJson(const platform::Json& json);

} // namespace ostrel
