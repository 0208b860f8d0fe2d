// Refusal rules of the global key: secure fields, the own application, the
// bundle and host tables, extension pages, the user's list, and the URL
// reader that finds a page's host.
#include "OstrelAnswerKit/KeyExclusions.h"

#include <gtest/gtest.h>

#include "OstrelPlatform/Json.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {
namespace {

using Reason = KeyExclusions::Reason;
using Target = KeyExclusions::Target;

// Defaults to an empty user list and the application's own identifier, so a case states only what
// it is about.
std::optional<Reason> reason(const Target& target, const std::vector<std::string>& list = {},
                             const std::optional<std::string>& own = "com.ostrel.app") {
    return KeyExclusions::reason(target, list, own);
}

// The browser itself meets no application rule, so a refusal in these cases comes from the URL or
// the user's list.
Target page(const std::string& url) { return Target{"com.apple.safari", url}; }

TEST(KeyExclusionsTest, Reasons) {
    struct Case {
        const char* name;
        // Fields run bundle identifier, URL, role, subrole; those left out at the end stay empty.
        Target target;
        std::vector<std::string> list;
        std::optional<Reason> reason;
    };
    const Case cases[] = {
        {"secure subrole in the own app",
         Target{"com.ostrel.app", std::nullopt, "AXTextField", "AXSecureTextField"},
         {},
         Reason::secureField},
        {"secure role",
         Target{"com.apple.TextEdit", std::nullopt, "AXSecureTextField", "other"},
         {},
         Reason::secureField},
        {"secure role, case matters", Target{"x", std::nullopt, "axsecuretextfield"}, {}, std::nullopt},
        {"own app in capitals", Target{"COM.OSTREL.APP"}, {}, Reason::ostrel},
        {"password manager by maker", Target{"com.1password.1password"}, {}, Reason::passwordManager},
        {"keychain", Target{"com.apple.keychainaccess"}, {}, Reason::passwordManager},
        {"clipboard manager", Target{"Org.P0deje.Maccy"}, {}, Reason::clipboardManager},
        {"finance app", Target{"com.robinhood.release.Robinhood"}, {}, Reason::finance},
        {"extension page", page("chrome-extension://abc/popup.html"), {}, Reason::browserExtension},
        {"extension page in capitals", page("  MOZ-EXTENSION://abc/"), {}, Reason::browserExtension},
        {"bank subdomain", page("https://secure.chase.com/login"), {}, Reason::finance},
        {"bank with www", page("https://www.chase.com/"), {}, Reason::finance},
        {"bank with an empty port", page("https://chase.com:/"), {}, Reason::finance},
        {"listed site with an empty port", page("https://example.com:/x"), {"example.com"}, Reason::personList},
        {"look-alike suffix", page("https://notchase.com/"), {}, std::nullopt},
        {"password site", page("https://vault.bitwarden.com/#/"), {}, Reason::passwordManager},
        {"no URL: only app rules", page("chase.com"), {}, std::nullopt},
        {"listed app", Target{"com.Example.Notes"}, {"  COM.EXAMPLE.NOTES "}, Reason::personList},
        {"blank entry ignored", Target{"com.example.notes"}, {"  ", ""}, std::nullopt},
        {"listed site and subdomains", page("https://docs.example.com/x"), {"example.com"}, Reason::personList},
        {"listed with www and dot", page("https://example.com/"), {"www.example.com."}, Reason::personList},
        {"listed site, other host", page("https://example.org/"), {"example.com"}, std::nullopt},
        {"nothing applies", Target{"com.apple.TextEdit"}, {}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(reason(c.target, c.list), c.reason) << c.name;
    // Without an own identifier there is nothing to compare with, so this rule drops out.
    EXPECT_EQ(reason(Target{"COM.OSTREL.APP"}, {}, std::nullopt), std::nullopt);
}

TEST(KeyExclusionsTest, Hosts) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"https://bank.example@evil.example/", "evil.example"},
        {"https://evil.example@bank.example/", "bank.example"},
        {"https://a@b@bank.example/x", "bank.example"},
        {"https://WWW.Bank.Example.:443/", "bank.example"},
        {"http://bank.example:8080/x?y#z", "bank.example"},
        {"http://[::1]:8080/", "::1"},
        {"http://[::1]/", "::1"},
        {"http://[::1/", std::nullopt},
        {"http://bank.example:/", "bank.example"},
        {"https://chase.com:/", "chase.com"},
        {"http://[::1]:/", "::1"},
        {"http://bank.example:80a/", std::nullopt},
        {"http://bank example/", std::nullopt},
        {"http://bank.example\t/", std::nullopt},
        {"mailto:x@bank.example", std::nullopt},
        {"bank.example", std::nullopt},
        {"1http://bank.example/", std::nullopt},
        {"git+ssh://host.example/repo", "host.example"},
        {"http:///path", std::nullopt},
        {"http://www./", "www"},
        {"http://a..b/", std::nullopt},
        {"http://host.example../", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"HTTPS://Caf\u00c9.example?q", "caf\u00e9.example"},
    };
    for (const auto& [url, host] : cases) EXPECT_EQ(KeyExclusions::host(url), host) << url;

    EXPECT_TRUE(KeyExclusions::hostMatches("a.b.example", {"b.example"}));
    EXPECT_TRUE(KeyExclusions::hostMatches("b.example", {"b.example"}));
    // The suffix has to begin at a dot, otherwise "ab.example" would pass for a subdomain of
    // "b.example".
    EXPECT_FALSE(KeyExclusions::hostMatches("ab.example", {"b.example"}));
    // An entry ending in "." works as a prefix, and case is ignored on both sides.
    EXPECT_TRUE(KeyExclusions::matches("com.agilebits.onepassword7", {"COM.AGILEBITS."}));
    // Either the role or the subrole is enough.
    EXPECT_TRUE(KeyExclusions::isSecure(std::nullopt, "AXSecureTextField"));
    EXPECT_FALSE(KeyExclusions::isSecure(std::nullopt, std::nullopt));
}

TEST(KeyExclusionsTest, Tables) {
    // Pointers let one loop walk all six tables without copying them. The sizes are exact, so
    // adding or removing an entry means changing the number here too.
    const std::pair<const std::vector<std::string>*, size_t> sizes[] = {
        {&KeyExclusions::passwordManagers(), 12}, {&KeyExclusions::clipboardManagers(), 6},
        {&KeyExclusions::financeApps(), 15},      {&KeyExclusions::undoExcluded(), 0},
        {&KeyExclusions::passwordHosts(), 6},     {&KeyExclusions::financeHosts(), 41},
    };
    for (const auto& [table, size] : sizes) {
        EXPECT_EQ(table->size(), size);
        for (const std::string& entry : *table) {
            EXPECT_EQ(platform::text::lowercased(entry), entry);
            EXPECT_FALSE(platform::text::startsWith(entry, "www.")) << entry;
        }
        // A set drops duplicates, so a repeated entry would make this count smaller than the size.
        EXPECT_EQ(std::set<std::string>(table->begin(), table->end()).size(), size);
    }
    EXPECT_EQ(KeyExclusions::extensionSchemes().size(), 5u);
    // A maker's prefix ends with "."; an application's whole identifier has at least two dots.
    for (const auto* table : {&KeyExclusions::passwordManagers(), &KeyExclusions::financeApps()}) {
        for (const std::string& entry : *table) {
            // "com.agilebits." passes by its final dot, "com.apple.keychainaccess" by having two.
            // An entry such as "com.example" would fail, being neither a prefix nor a whole
            // identifier.
            EXPECT_TRUE(entry.back() == '.' || std::count(entry.begin(), entry.end(), '.') >= 2) << entry;
        }
    }
    // Each listed reason must survive the trip to JSON and back; a new one is covered once it is
    // in this list.
    for (Reason r : allKeyExclusionReasons()) EXPECT_EQ(keyExclusionReasonFromJson(toJson(r)), r);
    // The dumped text includes the JSON quotes.
    EXPECT_EQ(toJson(Reason::undoNotClean).dump(), "\"undoNotClean\"");
    // Reading is exact about case, and an unknown name throws instead of falling back to some
    // reason.
    EXPECT_THROW(keyExclusionReasonFromJson(platform::Json("Finance")), platform::JsonDecodingError);
}

} // namespace
} // namespace ostrel
