// The before-call stage's records: the input sent to the model (the memory
// texts of the people and the thread, open follow-ups, the last meeting's
// summary), and the model's answer with its decoder and the card it becomes.
//
// Aggregates: build them with designated initialisers in field order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelMemoryKit/Foundations/CanonicalInput.h"
#include "OstrelMemoryKit/Memory/BeforeCard.h"
#include "OstrelMemoryKit/Memory/ConsolidateInput.h"
#include "OstrelMemoryKit/Memory/MemoryRegionParser.h"
#include "OstrelMemoryKit/Memory/SourcedText.h"
#include "OstrelPlatform/Json.h"
#include "OstrelPlatform/Time.h"

namespace ostrel {

// One person or the thread as the model sees it.
struct BeforeEntityText {
    std::string key{};
    std::string display{};
    std::string engineRegionText{};
    bool operator==(const BeforeEntityText&) const = default;

    // The key, title and region text of a memory file ("" without a region);
    // absent when MemoryFile::parse refuses the text.
    static std::optional<BeforeEntityText> from(std::string_view memoryFile);
    // Key and display replaced by EntityKeys::forModel.
    BeforeEntityText forModel() const;
};

struct BeforeLastSummary {
    std::string title{};
    std::string date{};
    std::string summary{};
    bool operator==(const BeforeLastSummary&) const = default;
};

struct BeforeInput {
    int64_t version = 1;
    std::string hash{};
    std::vector<BeforeEntityText> people{};
    std::optional<BeforeEntityText> thread{};
    std::vector<ConsolidateOpenFollowUp> openFollowUps{};
    std::optional<BeforeLastSummary> lastSummary{};
    std::string userName{};
    std::string today{}; // as the host gives it
    bool operator==(const BeforeInput&) const = default;

    // People and thread in the model's form, then the canonical text and
    // hash. The value itself is not changed. Passes JsonEncodingError on.
    CanonicalInput::Hashed canonical() const;
};

// All keys written; "thread" and "last_summary" as null when absent, and
// readable missing or null. Any version is read. Throws JsonDecodingError.
platform::Json toJson(const BeforeEntityText& entity);
BeforeEntityText beforeEntityTextFromJson(const platform::Json& json);
platform::Json toJson(const BeforeLastSummary& summary);
BeforeLastSummary beforeLastSummaryFromJson(const platform::Json& json);
platform::Json toJson(const BeforeInput& input);
BeforeInput beforeInputFromJson(const platform::Json& json);

struct BeforeOutput {
    int64_t version = 1;
    std::string whoAndWhen{};
    std::vector<SourcedText> notSure{};
    std::vector<SourcedText> youOwe{};
    std::vector<SourcedText> theyOwe{};
    std::vector<SourcedText> unanswered{};
    std::vector<SourcedText> changedSince{};
    std::vector<SourcedText> openers{};
    std::optional<std::vector<SourcedText>> remember{};
    std::optional<std::vector<SourcedText>> question{};
    bool operator==(const BeforeOutput&) const = default;

    // The model's bytes to an answer: the JSON decoder's own errors first,
    // then version 1 or 2 ("before output version N") and exactly three
    // openers ("before output needs three openers"), both dataCorrupted with
    // an empty key. Throws only platform::JsonDecodingError, for any bytes.
    static BeforeOutput decode(std::string_view bytes);

    // The card: items trimmed, empty ones dropped, and every item but an
    // opener dropped when none of its tags reads as a source. not_sure items
    // become remember lines of certainty read.
    BeforeCard card(std::string_view title, platform::Instant forDate, const std::vector<std::string>& people,
                    const std::optional<std::string>& thread, std::string_view writer, platform::Instant at) const;

    // "[title, date]" tags to sources; a tag whose date is no real day keeps
    // it in its title; what is not a bracketed tag is dropped.
    static std::vector<MemoryRegionParser::Source> sources(const std::vector<std::string>& tags);
};

// The eight required keys always, "remember" and "question" only when present.
platform::Json toJson(const BeforeOutput& output);
BeforeOutput beforeOutputFromJson(const platform::Json& json);

} // namespace ostrel
