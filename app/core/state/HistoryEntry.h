#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

#include <memory>
#include <optional>

namespace ravlo {

struct HistoryReply;
struct KeptRecording;

// One finished dictation as the history shows it. Its identity is `id`; two entries are equal
// when every field is equal.
struct HistoryEntry {
    QString id;                     // the engine's id of the utterance
    QString text;                   // the text that was inserted
    QDateTime date;                 // when the engine recorded the dictation
    std::optional<QString> appName; // the application written into
    double durationS = 0;           // seconds of dictated audio
    double latencyS = 0;            // seconds the transcription took, as the engine reports it
    bool edited = false;            // the user corrected this entry
    // Known to this application only, not to the engine (which kept nothing of it): a recording
    // not transcribed, or a text whose dictation kept nothing. A refresh from the engine keeps
    // such a row (KeptRecording::carriedOver); its id is this application's own.
    bool local = false;
    // A recording the engine has not transcribed (see KeptRecording): the entry has no text
    // yet, and History offers to send it again. Null for every dictation with its text.
    std::shared_ptr<const KeptRecording> recording;
    bool retrying = false; // `recording` is being sent again

    // One entry per row of the engine's reply, in the reply's order; "created_at" is read as
    // seconds since 1 January 1970 (UTC).
    static QList<HistoryEntry> fromReply(const HistoryReply &reply);

    friend bool operator==(const HistoryEntry &, const HistoryEntry &) = default;
};

} // namespace ravlo

Q_DECLARE_METATYPE(ravlo::HistoryEntry)
