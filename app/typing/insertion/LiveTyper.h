#pragma once

#include <QFuture>
#include <QString>

#include <optional>

namespace ravlo {

// Types a dictation into the focused field while the user is still speaking: it is told, again
// and again, what the field should now hold, deletes what it typed that no longer agrees and
// types the rest, until it stops for good with a sentence that says why. The live-typing driver
// makes one per dictation; the transcription step finishes or ends it. GUI thread only.
//
// The operations wait on the field, so they are asynchronous: each starts once the one before
// it has finished, and its future finishes on the GUI thread. An advance() still waiting for its
// turn is replaced by a newer advance(), and both futures then get the newer one's result: a
// field that answers slowly never builds up a backlog of hypotheses. The readers tell the state
// after the last finished operation. A future is cancelled when the typer is destroyed before
// its operation finished.
class LiveTyper {
public:
    // How the typer writes: replacing the field's selection on the accessibility bus, or with
    // synthesised key events.
    enum class Route : quint8 { accessibility, keystrokes };

    // "accessibility", "keystrokes": the route's name in the dictation log.
    static QString routeName(Route route)
    {
        return route == Route::accessibility ? QStringLiteral("accessibility") : QStringLiteral("keystrokes");
    }

    virtual ~LiveTyper() = default;

    // The text this typer has put into the field and knows to be there (empty at first): the
    // only text it ever deletes.
    virtual QString typed() const = 0;
    // Once true, every operation answers false; never cleared.
    virtual bool stopped() const = 0;
    // The sentence of the first stop; none while typing goes on.
    virtual std::optional<QString> stopReason() const = 0;
    // How many writes the field answered too late to tell whether it took them.
    virtual qint64 lateAnswers() const = 0;
    virtual Route route() const = 0;

    // Makes the field hold `text` as far as this typer is concerned (the empty text removes
    // everything typed): true when done, false when stopped or silent for now.
    virtual QFuture<bool> show(const QString &text) = 0;
    // Moves towards the committed `text` while agreeing with the whole hypothesis `whole`: types
    // committed text only while it extends what is in the field, and takes typed text back as
    // soon as the hypothesis no longer agrees with it. True unless refused.
    virtual QFuture<bool> advance(const QString &text, const QString &whole) = 0;
    // Types the final text, trying again for one second; true when the field holds it.
    virtual QFuture<bool> finish(const QString &text) = 0;
    // Ends live typing, after the operations asked for before it: a clipboard saved for pasting
    // line breaks is put back a second later.
    virtual void end() = 0;
};

} // namespace ravlo
