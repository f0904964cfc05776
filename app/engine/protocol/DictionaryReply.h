#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace ravlo {

class JsonReader;

// One learned term: what the engine hears and what it writes instead. Its identity is `heard`.
struct DictionaryTerm {
    QString heard;                               // "heard", required
    QString meant;                               // "meant", required
    qint64 count = 0;                            // "count", required
    bool pinned = false;                         // "pinned", required
    bool enabled = false;                        // "enabled", required
    QString reason;                              // "reason", required
    std::optional<bool> live;                    // "live"
    std::optional<bool> gated;                   // "gated"
    std::optional<std::vector<QString>> context; // "context"
    std::optional<bool> capitals;                // "capitals"

    const QString &id() const { return heard; }

    // The explanation line shown in the list of learned words, for example "Everywhere",
    // "Only beside “meeting” or “agenda”" or "A name, everywhere · fixed 3 times".
    QString description() const;

    // The first two words of `context` (or its only one), each in “ and ”, joined by " or ".
    static QString quotedWords(const std::vector<QString> &context);

    static DictionaryTerm read(JsonReader &reader);
    friend bool operator==(const DictionaryTerm &, const DictionaryTerm &) = default;
};

// The reply of "dictionary": the learned terms and how many of them are in use.
struct DictionaryReply {
    std::vector<DictionaryTerm> terms; // "terms", required
    qint64 active = 0;                 // "active", required

    static DictionaryReply read(JsonReader &reader);
    friend bool operator==(const DictionaryReply &, const DictionaryReply &) = default;
};

} // namespace ravlo
