#pragma once

#include "core/state/HistoryEntry.h"
#include "engine/protocol/TranscriptionReply.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace ravlo {

class AppState;
class DictationEngine;
struct KeptRecording;

// History's "Retry" of a recording the engine did not transcribe (KeptRecording): the row shows
// the retry under way while its recording is sent again, and on success becomes the
// dictation's text, formatted for the field it was spoken into, in the row's place, with the
// engine's utterance id. The text is never typed: whatever has the focus now is not
// the field it was meant for, so it waits in History for its "Copy". A recording without words
// leaves History; a failure puts the row back as it was, to be retried again.
//
// GUI thread only. `state` and `engine` must outlive the object.
class RecordingRetry : public QObject {
    Q_OBJECT
public:
    RecordingRetry(AppState &state, DictationEngine &engine, QObject *parent = nullptr);

    // Sends the recording of entry `entryID` again; nothing when the entry is no recording or
    // its retry is under way.
    void retry(const QString &entryID);

private:
    void send(const QString &entryID, const std::shared_ptr<const KeptRecording> &recording, const QString &audio);
    void transcribed(const QString &entryID, const TranscriptionReply &reply);
    // The entry `entryID` of the history; none when it has left the history (dropped as the
    // oldest recording kept, say).
    std::optional<HistoryEntry> entry(const QString &entryID) const;
    // Replaces entry `entryID` of the history with `entry` (none: removes it); nothing when it
    // has left the history.
    void replace(const QString &entryID, std::optional<HistoryEntry> entry);

    AppState &state_;
    DictationEngine &engine_;
};

} // namespace ravlo
