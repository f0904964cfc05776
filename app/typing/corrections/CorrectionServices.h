#pragma once

#include "CorrectionTracker.h"
#include "UserKeystroke.h"
#include "base/AppContext.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace ravlo {

// A settled correction of one inserted passage: what was inserted (`before`, the same for every
// report of one session), how it reads now (`after`), and the uptime it was decided at.
using CorrectionReport = CorrectionTracker::Report;

// The sessions that watch a field after an insertion and report the user's corrections of
// the inserted text. The register of correction sessions implements it; the dictation core
// holds one and calls it on the GUI thread.
class CorrectionSessions : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Opens a session that watches `element` for edits of `inserted` (the application's
    // identifier, "?" when unknown). Never fails: a session that cannot find its text ends
    // itself.
    virtual void start(const QString &utteranceID, const QString &inserted, std::shared_ptr<const FocusedField> element,
                       const QString &appID) = 0;
    // Whether any session is running, and so wants the user's keystrokes and clicks.
    virtual bool hasActive() const = 0;
    // A keystroke and a mouse click of the user while sessions are running.
    virtual void keystroke(const UserKeystroke &keystroke) = 0;
    virtual void click() = 0;
    // Text about to go into application `into` (none: unknown): a later text of that
    // application, not a correction.
    virtual void typing(const QString &text, const std::optional<QString> &into) = 0;
    // Finishes the sessions of `beforeTypingInto` (all of them when none) before text is typed
    // there, so that the typing is not taken for a correction.
    virtual void finish(const std::optional<QString> &beforeTypingInto) = 0;

signals:
    // Once for each settled correction of a session, in the order they were found.
    void corrected(const QString &utteranceID, const ravlo::CorrectionReport &report);
};

// No session is ever opened, so no correction is reported (a core without the accessibility
// bus's sessions, as in tests of the rest of the dictation).
class NoCorrectionSessions final : public CorrectionSessions {
public:
    void start(const QString &, const QString &, std::shared_ptr<const FocusedField>, const QString &) override {}
    bool hasActive() const override { return false; }
    void keystroke(const UserKeystroke &) override {}
    void click() override {}
    void typing(const QString &, const std::optional<QString> &) override {}
    void finish(const std::optional<QString> &) override {}
};

// The small floating panel that shows a word the engine learned (or noted) from a correction.
// The views implement it.
class LearnedToast {
public:
    virtual ~LearnedToast() = default;
    // Shows heard → meant; `noted`: the engine only noted the pair. Does nothing when either
    // text is empty.
    virtual void show(const QString &heard, const QString &meant, bool noted) = 0;
};

} // namespace ravlo
