/*
 * Sends a kept recording to the engine again and turns its history row into the answer. Control
 * runs from retry through the encoding on the pool and the engine request to transcribed, or back
 * to the old row on failure. The steps carry the entry id rather than the row, which is looked up
 * afresh after a wait because the history can change meanwhile.
 */
#include "RecordingRetry.h"

#include "Dictation.h"
#include "DictationParts.h"

#include "base/Log.h"
#include "core/state/AppState.h"
#include "core/state/KeptRecording.h"
#include "typing/text/TextFormatter.h"

#include "tasks/Tasks.h"

#include <algorithm>

namespace ravlo {

RecordingRetry::RecordingRetry(AppState &state, DictationEngine &engine, QObject *parent)
    : QObject(parent), state_(state), engine_(engine)
{}

void RecordingRetry::retry(const QString &entryID)
{
    std::optional<HistoryEntry> row = entry(entryID);
    if (!row || !row->recording || row->retrying)
        return;
    // Taken before the row is moved away. The shared pointer keeps the samples alive for the pool
    // thread even if the row leaves the history.
    const std::shared_ptr<const KeptRecording> recording = row->recording;
    // Set before the work starts, so that a second retry of this row stops at the check above.
    row->retrying = true;
    replace(entryID, std::move(row));
    continueOn(detached(Pool::work, [recording] { return Dictation::encodeAudio(recording->samples); }), this,
               [this, entryID, recording](const QString &audio) { send(entryID, recording, audio); });
}

void RecordingRetry::send(const QString &entryID, const std::shared_ptr<const KeptRecording> &recording,
                          const QString &audio)
{
    // A copy of the kept request with the audio put in; the other parameters go out as they were
    // kept.
    Param::Object params = recording->request;
    params.insert_or_assign(QStringLiteral("audio"), audio);
    continueOn(engine_.transcribe(params), this,
               [this, entryID](const DictationEngine::Reply<TranscriptionReply> &reply) {
                   if (reply) {
                       transcribed(entryID, reply.value());
                       return;
                   }
                   qCWarning(Log::app) << "A kept recording could not be transcribed again:" << reply.error().text();
                   if (std::optional<HistoryEntry> row = entry(entryID)) {
                       row->retrying = false;
                       replace(entryID, std::move(row));
                   }
               });
}

void RecordingRetry::transcribed(const QString &entryID, const TranscriptionReply &reply)
{
    const std::optional<HistoryEntry> row = entry(entryID);
    if (!row)
        return;
    if (reply.text.trimmed().isEmpty()) {
        replace(entryID, std::nullopt);
        return;
    }
    // Points into the local copy `row`, so it outlasts the replacement below. It relies on the row
    // still carrying the recording that retry() found.
    const AppContext &context = row->recording->context;
    HistoryEntry text;
    text.id = reply.utteranceID;
    text.text =
        TextFormatter::format(
            reply.text, TextFormatter::Context{context.fieldKind, context.textBeforeCursor, context.textAfterCursor},
            state_.settings().applyVoiceCommands)
            .trimmed();
    text.date = row->date;
    text.appName = row->appName;
    text.durationS = reply.durationS;
    text.latencyS = reply.latencyS;
    // The engine kept nothing of it (keeping recordings is off): the text stays this
    // application's own.
    if (text.id.isEmpty()) {
        text.id = KeptRecording::localID();
        text.local = true;
    }
    replace(entryID, std::move(text));
}

std::optional<HistoryEntry> RecordingRetry::entry(const QString &entryID) const
{
    const QList<HistoryEntry> &history = state_.history();
    const auto found =
        std::find_if(history.begin(), history.end(), [&entryID](const HistoryEntry &one) { return one.id == entryID; });
    if (found == history.end())
        return std::nullopt;
    return *found;
}

void RecordingRetry::replace(const QString &entryID, std::optional<HistoryEntry> entry)
{
    // entry() hands out copies, so a change to a row takes effect only when the whole list is
    // given back here.
    QList<HistoryEntry> history = state_.history();
    const auto found =
        std::find_if(history.begin(), history.end(), [&entryID](const HistoryEntry &one) { return one.id == entryID; });
    if (found == history.end())
        return;
    if (entry)
        *found = std::move(*entry);
    else
        history.erase(found);
    state_.setHistory(std::move(history));
}

} // namespace ravlo
