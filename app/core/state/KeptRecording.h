#pragma once

#include "HistoryEntry.h"
#include "base/AppContext.h"

#include "engine/protocol/Param.h"

#include <QList>
#include <QString>

#include <vector>

namespace ravlo {

// A dictation whose transcription failed twice (the engine gone and not back in time, or its
// retried request failing too), kept so that History can send it again with "Retry": the
// samples as captured, the "transcribe" parameters it was sent with less its "audio", and the
// context its text is formatted for.
//
// Kept in memory only, never written: it is the user's audio, and the application writes audio
// nowhere unless the retain setting asks the engine to keep it. At most kLimit are kept, the
// oldest dropped first, and all of them are gone when the application quits.
struct KeptRecording {
    static constexpr int kLimit = 5;

    std::vector<float> samples; // 16 kHz mono
    Param::Object request;      // without "audio"
    AppContext context;         // without its focused field

    // A new id for a row of this application's own, unlike the engine's ids ("local-1", ...).
    // GUI thread only.
    static QString localID();
    // The history with `row` (a not-transcribed recording, or a text the engine kept nothing of)
    // put first; beyond kLimit kept recordings, the oldest of them leave it.
    static QList<HistoryEntry> keep(QList<HistoryEntry> history, HistoryEntry row);
    // The history the engine gave (`fromEngine`, newest first) with this application's own rows
    // of `current` (HistoryEntry::local) put back among them by date: a refresh drops none of
    // them.
    static QList<HistoryEntry> carriedOver(const QList<HistoryEntry> &current, QList<HistoryEntry> fromEngine);
};

} // namespace ravlo
