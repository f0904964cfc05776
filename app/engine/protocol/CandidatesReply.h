#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace ravlo {

class JsonReader;

// One word the engine has noted but not learned yet. Its identity is `heard`.
struct TermCandidate {
    QString heard;                               // "heard", required
    QString meant;                               // "meant", required
    qint64 count = 0;                            // "count", required
    QString reason;                              // "reason", required
    std::optional<std::vector<QString>> context; // "context"

    const QString &id() const { return heard; }

    // "beside “a” or “b”" from the first two context words (or the only one); nothing when
    // there is no context word.
    std::optional<QString> where() const;

    static TermCandidate read(JsonReader &reader);
    friend bool operator==(const TermCandidate &, const TermCandidate &) = default;
};

// The reply of "term_candidates".
struct CandidatesReply {
    std::vector<TermCandidate> candidates; // "candidates", required

    static CandidatesReply read(JsonReader &reader);
    friend bool operator==(const CandidatesReply &, const CandidatesReply &) = default;
};

} // namespace ravlo
