#pragma once

#include "LiveTyper.h"
#include "LiveTyperBus.h"
#include "TextInjector.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QStringList>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace ravlo {

class Accessibility;
class AccessibilityUnlock;
class Clock;
class FrontApp;
class Keys;

// The live typer of one dictation, bound at creation to the focused field of the front
// application (bind()). It compares what the field should hold with what it has typed itself,
// deletes the characters it typed that no longer agree, and types the rest: on the accessibility
// route by inserting at the field's caret through the bus, on the keystrokes route with
// synthesised keys (Keys::postText, Backspace for deletions). Line breaks are always pasted
// (TextInjector::pasteKeepingClipboard), the user's clipboard saved before the first one and put
// back a second after end().
//
// It stops for good, with a sentence that says why, the moment the front application, the
// focused window or the focused field is no longer the one it started in, the caret is not where
// it left it, text was selected, or the field refuses or cannot take the words. Before anything
// is deleted the focused field (when the bus is there) and, on the keystrokes route, the active
// window are checked again, so that a deletion never lands in another field. A deletion is done
// whole or not at all (at most kMaxBackspaces keys, or LiveTyperBus::kMaxDeletion offsets through
// the bus), so that typed() always tells what of the typer's text is in the field. In a terminal,
// show() and advance() type nothing from the first line break on: only finish() sends a line
// break, so a half-dictated command is never run.
//
// Threading: the bus calls (each bounded by its element's timeout, 250 ms) run on Pool::context,
// the keys and the clipboard on the GUI thread; operations run one after the other (LiveTyper).
// Waits go through the Clock. The layers must outlive the typer and every bus call it started.
class LiveFieldTyper final : public QObject, public LiveTyper {
    Q_OBJECT
public:
    using Binding = LiveTyperBus::Binding;

    // The layers the typer works with.
    struct Layers {
        Accessibility &accessibility;
        FrontApp &frontApp;
        Keys &keys;
        TextInjector &injector;
        AccessibilityUnlock &unlock;
        Clock &clock;
    };

    static constexpr int kFinishAttempts = 10;
    static constexpr std::chrono::milliseconds kFinishInterval{100};
    static constexpr std::chrono::seconds kClipboardRestoreDelay{1};
    // The most one retraction deletes with Backspace (through the bus: LiveTyperBus::kMaxDeletion).
    static constexpr qsizetype kMaxBackspaces = TextInjector::kMaxBackspaces;
    // The most UTF-16 units one Keys::postText() carries.
    static constexpr qsizetype kChunkUnits = 16;

    // Binds a typer to the focused field of the front application, on Pool::context. None (no
    // typer) when no application is in front, when this application is, or when the focused
    // field is a password field (or one whose role could not be read although the bus answers).
    // Without a bus or a focused element the binding has the keystrokes route and no element.
    // The route is the accessibility route for an editable field outside web content, Chromium
    // and Electron applications and terminals, the keystrokes route otherwise.
    static QFuture<std::optional<Binding>> bind(const Layers &layers);

    LiveFieldTyper(const Layers &layers, Binding binding, QObject *parent = nullptr);
    // Puts the clipboard back a second later when end() has not done so.
    ~LiveFieldTyper() override;

    QString typed() const override { return state_.typed; }
    bool stopped() const override { return state_.stopped; }
    std::optional<QString> stopReason() const override { return state_.stopReason; }
    qint64 lateAnswers() const override { return state_.lateAnswers; }
    Route route() const override { return bus_->binding().route; }
    const Binding &binding() const { return bus_->binding(); }

    QFuture<bool> show(const QString &text) override;
    QFuture<bool> advance(const QString &text, const QString &whole) override;
    QFuture<bool> finish(const QString &text) override;
    void end() override;

private:
    using State = LiveTyperBus::State;
    enum class Kind : quint8 { show, advance, finish, end };
    struct Operation {
        Kind kind;
        QString text;
        QString whole;
        std::vector<std::shared_ptr<QPromise<bool>>> promises;
    };
    struct ShowRun;

    QFuture<bool> enqueue(Kind kind, const QString &text, const QString &whole);
    void startNext();
    void completed(const std::vector<std::shared_ptr<QPromise<bool>>> &promises, bool result);
    QFuture<bool> run(const Operation &operation);

    // The steps of one show; `final` lets line breaks through in a terminal.
    QFuture<bool> runShow(const QString &text, bool final);
    void prepared(const std::shared_ptr<ShowRun> &run, const LiveTyperBus::Prepared &prepared);
    void typeLine(const std::shared_ptr<ShowRun> &run, qsizetype index);
    void lineWritten(const std::shared_ptr<ShowRun> &run, qsizetype index);
    void pasteLineBreak(const std::shared_ptr<ShowRun> &run, qsizetype index);
    void showDone(const std::shared_ptr<ShowRun> &run, bool result);
    // A refusal from the bus: stops, or notes the silence; false either way.
    bool refused(const LiveTyperBus::Refusal &refusal);
    bool retractWithBackspaces(qsizetype characters);
    // The keystrokes of one line; false when they could not be made.
    bool typeWithKeys(const QString &line);

    QFuture<bool> runAdvance(const QString &text, const QString &whole);
    void finishAttempt(const std::shared_ptr<QPromise<bool>> &promise, const QString &text, int attempt);
    void endNow();
    // Stops with `sentence` (the first stop's sentence stays); false.
    bool stop(const QString &sentence);

    Layers layers_;
    std::shared_ptr<const LiveTyperBus> bus_; // shared with the bus work in flight
    State state_;                             // as the last finished operation left it
    State work_;                              // the running operation's
    std::optional<TextInjector::SavedClipboard> clipboard_;
    std::deque<Operation> queue_;
    bool running_ = false;
};

} // namespace ravlo
