#pragma once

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
class TranscriptionStep;
class Vocabulary;

// The text-insertion side of dictation, joined to the state object: the focused-field
// context, the injector, the insertion journal, the correction sessions and the learned
// vocabulary, and the transcription step that uses them. Construction connects them to the
// state's dictation (its context read, front application and transcription) and to the hot
// keys (the user's own keys and clicks); destruction disconnects them again.
//
// GUI thread only. The state object and the three platform layers must outlive the services;
// the application destroys the services after AppState::shutdown() and after the thread pool
// has finished the context reads it started.
class DictationServices : public QObject {
    Q_OBJECT
public:
    struct Layers {
        Accessibility &accessibility;
        Clipboard &clipboard;
        FrontApp &frontApp;
        // Null: no session is ever opened (until the field watcher exists), and learned words
        // are written to the log.
        std::unique_ptr<CorrectionSessions> corrections;
        std::unique_ptr<LearnedToast> toast;
        // Whether the accessibility calls are refused although the bus is trusted (a grant
        // gone stale). Empty: never, which is the case on Linux, where the bus has no grant of
        // its own that could go stale.
        std::function<bool()> accessibilityRefused;
    };

    DictationServices(AppState &state, Layers layers, QObject *parent = nullptr);
    ~DictationServices() override;

    TextInjector &injector() { return *injector_; }
    InsertionJournal &journal() { return *journal_; }
    AccessibilityContext &context() { return *context_; }
    CorrectionSessions &corrections() { return *corrections_; }
    Vocabulary &vocabulary() { return *vocabulary_; }
    TranscriptionStep &transcription() { return *transcription_; }

    // The display name of the application in front, none when it is this application or
    // nothing is in front.
    std::optional<QString> frontApplicationName();
    // Whether this application owns the active window.
    bool applicationIsActive();

private:
    void connectDictation();
    void connectHotkeys();
    void disconnect();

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
    std::unique_ptr<TranscriptionStep> transcription_;
};

} // namespace ravlo
