#pragma once

#include "DictationParts.h"
#include "typing/insertion/LiveFieldTyper.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace ravlo {

class Accessibility;
class AccessibilityContext;
class AccessibilityUnlock;
class AppState;
class Clipboard;
class CorrectionSessions;
class FrontApp;
class InsertionJournal;
class LearnedToast;
class TextInjector;
struct UserKeystroke;
class Vocabulary;

// The text-insertion side of dictation, the field every dictation goes into: the focused-field
// context, the injector, the insertion journal, the correction sessions and the learned
// vocabulary. The user's own keys and clicks elsewhere reach it through its three slots,
// connected by the composition root.
//
// GUI thread only. The state object and the three platform layers must outlive the services;
// the application destroys the services after AppState::shutdown() and after the thread pool
// has finished the context reads it started.
class DictationServices : public QObject, public DictationTarget {
    Q_OBJECT
public:
    struct Layers {
        Accessibility &accessibility;
        Clipboard &clipboard;
        FrontApp &frontApp;
        // Null: no session is ever opened, and learned words are written to the log.
        std::unique_ptr<CorrectionSessions> corrections;
        std::unique_ptr<LearnedToast> toast;
        // Whether the accessibility calls are refused although the bus is trusted (a grant
        // gone stale). Empty: never, which is the case on Linux, where the bus has no grant of
        // its own that could go stale.
        std::function<bool()> accessibilityRefused;
    };

    DictationServices(AppState &state, Layers layers, QObject *parent = nullptr);
    ~DictationServices() override;

    AccessibilityContext &context() { return *context_; }
    Vocabulary &vocabulary() { return *vocabulary_; }

    // --- DictationTarget ---
    AppContext readContext() override;
    QString lastContextSource() override;
    // None when this application is in front or nothing is.
    std::optional<QString> frontApplicationName() override;
    // Whether this application owns the active window.
    bool applicationIsActive() override;
    bool isSensitiveApplication(const QString &bundleIdentifier) override;
    bool accessibilityRefused() override;
    QFuture<std::optional<LiveTyperBus::Binding>> bindLiveTyper() override;
    std::unique_ptr<LiveTyper> makeLiveTyper(LiveTyperBus::Binding binding) override;
    TextInjector &injector() override { return *injector_; }
    InsertionJournal &journal() override { return *journal_; }
    CorrectionSessions &corrections() override { return *corrections_; }
    Clipboard &clipboard() override { return clipboard_; }
    void watchForCorrection(const QString &utteranceID, const QString &inserted, const AppContext &context) override;

    // --- the user's own keys and clicks in other applications ---
    // A key press or click elsewhere means the journalled text may no longer sit before the
    // caret.
    void userEditedElsewhere();
    // Keystrokes and clicks go to the correction sessions while any runs.
    void userKeystroke(const UserKeystroke &keystroke);
    void userClicked();

private:
    LiveFieldTyper::Layers typerLayers();

    AppState &state_;
    Accessibility &accessibility_;
    Clipboard &clipboard_;
    FrontApp &frontApp_;
    std::unique_ptr<AccessibilityUnlock> unlock_;
    std::unique_ptr<AccessibilityContext> context_;
    std::unique_ptr<TextInjector> injector_;
    std::unique_ptr<InsertionJournal> journal_;
    std::unique_ptr<CorrectionSessions> corrections_;
    std::unique_ptr<LearnedToast> toast_;
    std::unique_ptr<Vocabulary> vocabulary_;
    std::function<bool()> accessibilityRefused_;
};

} // namespace ravlo
