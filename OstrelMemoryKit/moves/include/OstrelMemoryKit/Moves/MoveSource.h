// One meeting transcript as the moves side uses it for evidence: the meeting
// key, title, date, start time, people and the turns with stable turn ids.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "OstrelMarkdownKit/TranscriptDocument.h"
#include "OstrelMarkdownKit/TurnIdentity.h"
#include "OstrelPlatform/Json.h"

namespace ostrel {

struct MoveTurn {
    std::string id{};              // TranscriptTurnID form for built sources
    std::optional<double> atSec{}; // seconds from the meeting's start
    std::string speaker{};
    std::string text{};
    bool operator==(const MoveTurn&) const = default;
};

class MoveSourceRef;

struct MoveSource {
    std::string id{}; // the meeting key
    std::string title{};
    std::string date{};
    std::optional<std::string> time{}; // "HH:MM" as cut from the start time
    std::vector<std::string> people{};
    std::vector<MoveTurn> turns{};

    bool operator==(const MoveSource&) const = default;

    // The document under the meeting key; an override given (empty or not)
    // replaces the document's value. `time` is the first five user-perceived
    // characters after the first "T" of startedAt, absent when there is no
    // "T" or fewer follow. Turns get TranscriptTurnID ids and no time.
    static MoveSource fromDocument(std::string meetingKey, const TranscriptDocument& document,
                                   std::optional<std::string> title = std::nullopt,
                                   std::optional<std::string> date = std::nullopt,
                                   std::optional<std::vector<std::string>> people = std::nullopt);
    // The same from a document no longer needed: its turns' texts are moved, not copied.
    static MoveSource fromDocument(std::string meetingKey, TranscriptDocument&& document,
                                   std::optional<std::string> title = std::nullopt,
                                   std::optional<std::string> date = std::nullopt,
                                   std::optional<std::vector<std::string>> people = std::nullopt);

    // The same from a document no longer needed, shared, with the hashes its
    // turn ids were made from, so that a moved id is located without hashing
    // every turn a second time.
    static MoveSourceRef shared(std::string meetingKey, TranscriptDocument&& document);

    // Speaker and text of every turn, in order.
    std::vector<TranscriptDocument::Turn> documentTurns() const;
    // The first turn whose id equals `id` byte for byte.
    std::optional<size_t> turnIndex(std::string_view id) const;
};

// A source read once and shared by every move and exchange that cites it, as
// a transcript may be cited by thousands of them; empty where there is no
// source. Compared by the sources they hold, as the value itself would be.
class MoveSourceRef {
public:
    MoveSourceRef() = default;
    MoveSourceRef(MoveSource source) // NOLINT(google-explicit-constructor): stands in for the value
        : source_(std::make_shared<const MoveSource>(std::move(source))) {}
    // `hashes` must be TranscriptTurnID::Hashes::of the source's turn texts, in order.
    MoveSourceRef(MoveSource source, TranscriptTurnID::Hashes hashes)
        : source_(std::make_shared<const MoveSource>(std::move(source))),
          hashes_(std::make_shared<const TranscriptTurnID::Hashes>(std::move(hashes))) {}

    explicit operator bool() const { return source_ != nullptr; }
    // An empty reference reads as an empty source, as a default value would.
    const MoveSource& operator*() const { return source_ ? *source_ : none(); }
    const MoveSource* operator->() const { return &**this; }
    void reset() {
        source_.reset();
        hashes_.reset();
    }
    // The hashes given with the source; none when only the source was.
    const TranscriptTurnID::Hashes* hashes() const { return hashes_.get(); }

    bool operator==(const MoveSourceRef& other) const {
        return source_ == other.source_ || (source_ && other.source_ && *source_ == *other.source_);
    }
    bool operator==(const MoveSource& other) const { return source_ && *source_ == other; }
    bool operator==(std::nullopt_t) const { return !source_; }

private:
    static const MoveSource& none();

    std::shared_ptr<const MoveSource> source_;
    std::shared_ptr<const TranscriptTurnID::Hashes> hashes_;
};

// Keys are the field names; "atSec" and "time" are left out when absent and
// read missing or null as absent; the others are required. Decoders throw
// platform::JsonDecodingError with the key path ("turns[2].speaker").
platform::Json toJson(const MoveTurn& turn);
MoveTurn moveTurnFromJson(const platform::Json& json);
platform::Json toJson(const MoveSource& source);
MoveSource moveSourceFromJson(const platform::Json& json);

} // namespace ostrel
