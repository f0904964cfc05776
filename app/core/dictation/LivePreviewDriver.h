#pragma once

#include "LiveHosts.h"
#include "engine/protocol/JSONValue.h"
#include "engine/protocol/Param.h"

#include "tasks/SerialWork.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <optional>

namespace ravlo {

class AppState;
class AudioCapture;
class Clock;
class DictationEngine;

// The words of the dictation in progress, shown above the HUD while the user speaks, in the
// build without an in-process speech model. Every kTick on the clock while the machine
// records, the samples captured since the last tick are handed to the preview transcriber,
// and its transcript of the stream is sent to the engine ("preview"), which applies spoken
// commands and the user's dictionary and says how much is settled. The answer decides what the
// panel shows (AppState::livePreview and its settled count) and when the text shown so far is
// committed: the transcriber stream then starts over, so that later transcripts do not repeat
// it. Nothing here is typed or kept; the final text comes from "transcribe", which is sent
// the panel text.
//
// Characters are counted as user-perceived characters (grapheme clusters) throughout: the
// settled count, the "trim" count and the clamp of the settled count.
//
// Loop: one at a time (start() cancels the one before). It ends by itself when the machine
// stops recording, when the transcriber cannot open a stream ("live preview unavailable: %s"
// in the app log, and no preview in that dictation), or when stop() cancels it. Each tick
// hands the transcriber only the new samples; an empty transcript sends nothing; at most one
// "preview" is in flight, and an engine failure counts as no reply (the panel keeps its
// text, the samples still count as handed).
//
// Threading: GUI thread. Every transcriber call (open, append and read, restart, end) runs on
// Pool::work, in the order made, one after the other; a restart is queued without waiting for
// it, and the next tick's samples follow it. The state, the capture, the clock, the engine and
// the host must outlive the driver; the host must also outlive the work queued on it (the
// application waits for the pools at shutdown).
class LivePreviewDriver : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kTick{250};
    static constexpr int kSampleRate = 16000;

    // What the panel shows: the text, how many of its leading characters are settled, and the
    // committed part (text whose audio the engine has declared consumed).
    struct Panel {
        QString shown;
        qsizetype settled = 0;
        QString committed;
        bool operator==(const Panel &) const = default;
    };

    // What one reply does: the new panel (none: unchanged) and whether the transcriber stream
    // starts over.
    struct Applied {
        std::optional<Panel> panel;
        bool restart = false;
        bool operator==(const Applied &) const = default;
    };

    // The rules for a "preview" reply to `panel`, the first that matches: no reply (null) or
    // nothing readable changes nothing; "cleared" true empties everything and restarts;
    // "trim" n > 0 cuts n characters off the end of the shown text, trims white space at both
    // ends and commits the rest, all settled, and restarts; a non-empty "text" (or "consumed"
    // true) shows the committed text and "text" joined by one space, with "settled" counted
    // after the committed text and clamped to the shown length, and "consumed" true commits
    // the whole and restarts.
    static Applied applied(const Panel &panel, const JSONValue::Object *reply);
    // The panel after the final flush's reply, for a panel whose committed part is
    // `committed`: the committed text and "text" joined by one space, all of it settled. None
    // (unchanged) when there is no reply, "text" is missing, not a string or empty, "cleared"
    // is true, or "trim" is a number whose integer part is not 0.
    static std::optional<Panel> flushed(const QString &committed, const JSONValue::Object *reply);

    LivePreviewDriver(AppState &state, AudioCapture &capture, Clock &clock, DictationEngine &engine, PreviewHost &host,
                      QObject *parent = nullptr);
    ~LivePreviewDriver() override;

    // Cancels a running loop, empties the committed text and starts a new loop: the stream is
    // opened off the GUI thread, then the ticks follow. The caller has emptied the panel.
    void start();
    // Cancels the loop and ends the transcriber stream. With `flushingPanel` and a panel that
    // shows text, the stream's final transcript is sent once more and its answer shown, all
    // settled, as long as the panel still shows the same text and the machine is not at rest;
    // otherwise the panel keeps what it shows.
    void stop(bool flushingPanel);

    // The committed part of the panel.
    const QString &committed() const { return committed_; }
    // Whether a loop is running (started and neither cancelled nor ended).
    bool isRunning() const;

signals:
    // The loop has handled everything of its last tick and waits for the next one.
    void waiting();

private:
    class Loop;

    void cancelLoop();
    void opened(Loop *loop, const Result<void, HostFailure> &begun);
    void wait(Loop *loop);
    void tick(Loop *loop);
    void transcribed(Loop *loop, std::size_t length, const QString &transcript);
    void replied(Loop *loop, std::size_t length, const JSONValue::Object *reply);
    void restartStream();
    void flush(const QString &shown, const QString &committed, const QString &final);
    void publish(const Panel &panel);
    Param::Object previewParams(const QString &text, const QString &panel) const;

    AppState &state_;
    AudioCapture &capture_;
    Clock &clock_;
    DictationEngine &engine_;
    PreviewHost &host_;
    SerialWork work_{Pool::work};
    QPointer<Loop> loop_;
    QString committed_;
};

} // namespace ravlo
