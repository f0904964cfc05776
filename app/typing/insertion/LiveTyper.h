#pragma once

#include <QFuture>
#include <QString>

#include <optional>

namespace ravlo {

// Types a dictation into the focused field while the user is still speaking. The live-typing
// driver makes one per dictation; the transcription step finishes or ends it. GUI thread only.
class LiveTyper {
public:
    virtual ~LiveTyper() = default;

    // The text this typer has put into the field in this dictation (empty at first).
    virtual QString typed() const = 0;
    // Why typing stopped for good; none while it goes on.
    virtual std::optional<QString> stopReason() const = 0;
    // How many times the field answered late.
    virtual qint64 lateAnswers() const = 0;
    // Makes the field's typed text equal to `text` (the empty text removes everything typed);
    // false when stopped or refused.
    virtual bool show(const QString &text) = 0;
    // Types what is still missing of the final text; true when the field holds all of it.
    virtual QFuture<bool> finish(const QString &text) = 0;
    // Ends typing; a clipboard saved for pasting is put back.
    virtual void end() = 0;
};

} // namespace ravlo
