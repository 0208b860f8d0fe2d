// Exclusion tables and the refusal rules of the global key, with the small
// URL reader that finds a page's host.
#include "OstrelAnswerKit/KeyExclusions.h"

#include <algorithm>

#include "OstrelPlatform/Json.h"
#include "OstrelPlatform/JsonRecords.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {

namespace {

namespace text = platform::text;
using Reason = KeyExclusions::Reason;

std::string lowerTrimmed(std::string_view s) {
    return text::lowercased(text::trimIf(s, [](char32_t c) { return c == U' ' || c == U'\t'; }));
}

bool isASCIIAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isASCIIDigit(char c) { return c >= '0' && c <= '9'; }

// One trailing dot and then a leading "www." go, as for page hosts.
std::string bareHost(std::string host) {
    if (!host.empty() && host.back() == '.') host.pop_back();
    if (text::startsWith(host, "www.")) host.erase(0, 4);
    return host;
}

} // namespace

// Entries are prefixes of bundle ids. One that ends in a dot covers the ids below that name; one
// without a dot matches the exact id and also longer ids that begin with it.
const std::vector<std::string>& KeyExclusions::passwordManagers() {
    static const std::vector<std::string> table{
        "com.1password.", "com.agilebits.",           "com.bitwarden.",      "com.lastpass.",
        "com.dashlane.",  "com.apple.keychainaccess", "com.apple.passwords", "org.keepassxc.",
        "com.nordpass.",  "com.keepersecurity.",      "in.sinew.enpass",     "com.roboform.",
    };
    return table;
}

const std::vector<std::string>& KeyExclusions::clipboardManagers() {
    static const std::vector<std::string> table{
        "org.p0deje.maccy",  "com.tapbots.pastebot2mac",      "com.wiheads.paste",
        "com.raycast.macos", "com.runningwithcrayons.alfred", "at.obdev.launchbar",
    };
    return table;
}

const std::vector<std::string>& KeyExclusions::financeApps() {
    static const std::vector<std::string> table{
        "com.paypal.", "com.robinhood.",     "com.coinbase.",     "com.binance.", "com.kraken.",
        "com.chase.",  "com.bankofamerica.", "com.wellsfargo.",   "com.schwab.",  "com.fidelity.",
        "com.etrade.", "com.revolut.",       "com.transferwise.", "com.venmo.",   "com.americanexpress.",
    };
    return table;
}

const std::vector<std::string>& KeyExclusions::undoExcluded() {
    static const std::vector<std::string> table{};
    return table;
}

// Written in lower case and without the colon, because reason looks up the lowercased text in
// front of the first colon.
const std::set<std::string>& KeyExclusions::extensionSchemes() {
    static const std::set<std::string> table{"chrome-extension", "moz-extension", "safari-web-extension", "extension",
                                             "edge-extension"};
    return table;
}

const std::vector<std::string>& KeyExclusions::passwordHosts() {
    static const std::vector<std::string> table{"1password.com", "bitwarden.com",      "lastpass.com",
                                                "dashlane.com",  "keepersecurity.com", "nordpass.com"};
    return table;
}

// The comparison with these entries is exact as to case, and host returns lower case, so a new
// entry must be in lower case too.
const std::vector<std::string>& KeyExclusions::financeHosts() {
    static const std::vector<std::string> table{
        "chase.com",
        "bankofamerica.com",
        "wellsfargo.com",
        "citi.com",
        "capitalone.com",
        "usbank.com",
        "pnc.com",
        "schwab.com",
        "fidelity.com",
        "vanguard.com",
        "etrade.com",
        "robinhood.com",
        "interactivebrokers.com",
        "americanexpress.com",
        "discover.com",
        "paypal.com",
        "venmo.com",
        "stripe.com",
        "wise.com",
        "revolut.com",
        "monzo.com",
        "n26.com",
        "hsbc.com",
        "barclays.co.uk",
        "lloydsbank.com",
        "natwest.com",
        "santander.com",
        "bnpparibas.com",
        "ing.com",
        "deutsche-bank.de",
        "ubs.com",
        "coinbase.com",
        "binance.com",
        "kraken.com",
        "gemini.com",
        "crypto.com",
        "bitstamp.net",
        "sofi.com",
        "ally.com",
        "chime.com",
        "klarna.com",
    };
    return table;
}

// Either value is enough, since the secure marker may arrive as the role or as the subrole; an
// unset one is ignored.
bool KeyExclusions::isSecure(const std::optional<std::string>& role, const std::optional<std::string>& subrole) {
    return (subrole && *subrole == secureRole) || (role && *role == secureRole);
}

// Only the prefixes are lowercased here. The caller has to pass the bundle id in lower case, as
// reason does.
bool KeyExclusions::matches(std::string_view bundleID, const std::vector<std::string>& prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](const std::string& prefix) { return text::startsWith(bundleID, text::lowercased(prefix)); });
}

// The added dot keeps the match on a label boundary: "login.example.com" matches "example.com",
// but "notexample.com" does not.
bool KeyExclusions::hostMatches(std::string_view host, const std::vector<std::string>& domains) {
    return std::any_of(domains.begin(), domains.end(),
                       [&](const std::string& domain) { return host == domain || text::endsWith(host, "." + domain); });
}

std::optional<std::string> KeyExclusions::host(std::string_view url) {
    // scheme: a letter, then letters, digits, "+", "-" or ".".
    size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0 || !isASCIIAlpha(url[0])) return std::nullopt;
    for (size_t i = 1; i < colon; ++i) {
        char c = url[i];
        if (!isASCIIAlpha(c) && !isASCIIDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    }
    std::string_view rest = url.substr(colon + 1);
    // Schemes without an authority, such as "mailto:", have no host to compare.
    if (!text::startsWith(rest, "//")) return std::nullopt;
    rest.remove_prefix(2);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // The bytes are read as unsigned so that those of non-ASCII characters, 0x80 and above, do not
    // turn negative and fall under the control character test.
    for (unsigned char c : authority) {
        if (c <= 0x20 || c == 0x7F) return std::nullopt;
    }
    // The last "@" ends the user part. It has to go before the port search, or the colon of
    // "user:word@host" could be taken for the port's.
    if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);

    std::string_view hostPart = authority;
    std::string_view port;
    bool hasPort = false;
    // An IPv6 address stands in brackets because it contains colons itself: "[::1]:8080" gives the
    // host "::1" and the port "8080". After the closing bracket only a port may follow.
    if (!authority.empty() && authority.front() == '[') {
        size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        hostPart = authority.substr(1, close - 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            hasPort = true;
            port = after.substr(1);
        }
    } else {
        // A bracket anywhere but at the start makes the authority malformed.
        if (authority.find(']') != std::string_view::npos || authority.find('[') != std::string_view::npos) {
            return std::nullopt;
        }
        if (size_t portColon = authority.rfind(':'); portColon != std::string_view::npos) {
            hasPort = true;
            port = authority.substr(portColon + 1);
            hostPart = authority.substr(0, portColon);
        }
    }
    // An empty port is the scheme's default (RFC 3986 allows "host:").
    if (hasPort && !std::all_of(port.begin(), port.end(), isASCIIDigit)) return std::nullopt;
    std::string host = bareHost(text::lowercased(hostPart));
    // An empty label ("a..b", ".a", or a second trailing dot) is no host name.
    if (host.empty() || host.front() == '.' || host.back() == '.' || host.find("..") != std::string::npos) {
        return std::nullopt;
    }
    return host;
}

// Returns the first rule that refuses the key, or nullopt if none does. The order decides which
// reason is reported: the secure field, then the app by its bundle id, then the page by its scheme
// and host, and last the person's own list.
std::optional<KeyExclusions::Reason> KeyExclusions::reason(const Target& target,
                                                           const std::vector<std::string>& personList,
                                                           const std::optional<std::string>& ownBundleID) {
    if (isSecure(target.role, target.subrole)) return Reason::secureField;
    const std::string bundle = text::lowercased(target.bundleID);
    if (ownBundleID && bundle == text::lowercased(*ownBundleID)) return Reason::ostrel;
    if (matches(bundle, passwordManagers())) return Reason::passwordManager;
    if (matches(bundle, clipboardManagers())) return Reason::clipboardManager;
    if (matches(bundle, financeApps())) return Reason::finance;
    if (matches(bundle, undoExcluded())) return Reason::undoNotClean;

    // A missing URL becomes an empty string, for which neither the scheme loop nor host finds
    // anything, so the steps below need no separate case.
    const std::string url =
        target.url ? std::string(text::trimIf(*target.url, [](char32_t c) { return c == U' ' || c == U'\t'; })) : "";
    for (const std::string& piece : text::split(url, ":")) {
        if (piece.empty()) continue;
        if (extensionSchemes().count(text::lowercased(piece)) > 0) return Reason::browserExtension;
        break;
    }
    const std::optional<std::string> pageHost = host(url);
    if (pageHost) {
        if (hostMatches(*pageHost, passwordHosts())) return Reason::passwordManager;
        if (hostMatches(*pageHost, financeHosts())) return Reason::finance;
    }
    // An entry may be a bundle id or a domain, and each is tried as both. A bundle id must match
    // in full here, unlike the prefixes of the built-in tables.
    for (const std::string& raw : personList) {
        const std::string entry = lowerTrimmed(raw);
        if (entry.empty()) continue;
        if (entry == bundle) return Reason::personList;
        if (pageHost) {
            const std::string domain = bareHost(entry);
            if (!domain.empty() && hostMatches(*pageHost, {domain})) return Reason::personList;
        }
    }
    return std::nullopt;
}

namespace {

// The single source for the words in both directions, raw value and JSON. Changing a word makes
// values written earlier unreadable, and a new reason needs a row here and a higher size in the
// type.
constexpr platform::records::WordTable<KeyExclusions::Reason, 8> kExclusionReasonWords{{
    {Reason::secureField, "secureField"},
    {Reason::passwordManager, "passwordManager"},
    {Reason::clipboardManager, "clipboardManager"},
    {Reason::finance, "finance"},
    {Reason::browserExtension, "browserExtension"},
    {Reason::undoNotClean, "undoNotClean"},
    {Reason::ostrel, "ostrel"},
    {Reason::personList, "personList"},
}};

} // namespace

std::string_view rawValue(KeyExclusions::Reason reason) {
    return platform::records::wordOf(kExclusionReasonWords, reason);
}

const std::vector<KeyExclusions::Reason>& allKeyExclusionReasons() {
    static const std::vector<Reason> cases = platform::records::casesOf(kExclusionReasonWords);
    return cases;
}

std::optional<KeyExclusions::Reason> keyExclusionReasonFromRawValue(std::string_view raw) {
    return platform::records::lookUp(kExclusionReasonWords, raw);
}

// Writes the same word as rawValue, which keyExclusionReasonFromJson looks up in the same table.
platform::Json toJson(KeyExclusions::Reason reason) { return platform::Json(std::string(rawValue(reason))); }

KeyExclusions::Reason keyExclusionReasonFromJson(const platform::Json& json) {
    return platform::records::wordFromJson(kExclusionReasonWords, json, "",
                                           platform::records::unknownQuoted("exclusion reason"));
}

} // namespace ostrel
