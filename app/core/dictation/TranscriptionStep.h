#pragma once

#include "DictationFlow.h"
#include "core/audio/AudioCapture.h"
#include "core/base/AppContext.h"

#include "clock/Clock.h"
#include "engine/protocol/Param.h"
#include "engine/protocol/RequestError.h"
#include "engine/protocol/TranscriptionReply.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ravlo {

class AppState;
class Clipboard;
class CorrectionSessions;
class InsertionJournal;
class Telemetry;
class TextInjector;

// The "transcribe" parameters of a dictation's context: "app_bundle_id", "app_name",
// "window_title", "context_before", "context_after" and "field_kind", each only when its field
// is set. isSecureField and the focused field are never sent.
Param::Object contextParameters(const AppContext &context);

// The back half of one dictation: from the accepted clip to the text in the field and the
// state back at rest. It takes the insertion context read at the start, sends "transcribe",
// carries out the spoken deletes, formats and types the text, journals it, reports it to the
// engine, adds it to the history and arms the correction watch. Every step leaves a timeline
// line in the dictation log. A failure always ends in a visible state: an error, or the text on
// the clipboard with an announcement.
//
// A dictation is sensitive when the context read finds a password field or a sensitive
// application, when that read was abandoned as too slow, or when the injector finds the focused
// field sensitive, before the request or when it refuses the text. Whatever finds it decides for
// the whole dictation: no context and no kept audio are sent ("retain" false), the text is
// copied concealed, no history entry or correction watch is made, and a dictation the engine
// kept anyway is discarded ("record_discard").
//
// GUI thread only. Every component passed in must outlive the step.
class TranscriptionStep : public QObject {
    Q_OBJECT
public:
    struct Parts {
        TextInjector *injector = nullptr;
        InsertionJournal *journal = nullptr;
        CorrectionSessions *corrections = nullptr;
        Clipboard *clipboard = nullptr;
        // How the last context read found the caret text ("none", "empty", ...).
        std::function<QString()> lastContextSource;
        // Arms the correction watch after an insertion.
        std::function<void(const QString &utteranceID, const QString &inserted, const AppContext &context)>
            watchForCorrection;
        // Whether the accessibility calls are refused although the bus is trusted (a grant gone
        // stale). Empty: never.
        std::function<bool()> accessibilityRefused;
        // Whether a context application is one whose fields are never read.
        std::function<bool(const QString &bundleIdentifier)> isSensitiveApplication;
    };

    static constexpr double kTranscribeTimeoutS = 60;
    static constexpr int kHistoryLimit = 200;
    static constexpr std::chrono::milliseconds kNotInsertedShown{2500};
    static constexpr std::chrono::milliseconds kEmptyShown{2500};
    static constexpr std::chrono::milliseconds kSummaryShown{2000};
    static constexpr std::chrono::milliseconds kStaleGrantShown{8000};

    static inline const QString kStaleGrantMessage =
        QStringLiteral("The accessibility bus stopped letting RAVLO read text. Turn accessibility off and on again in "
                       "Settings.");

    TranscriptionStep(AppState &state, DictationFlow &flow, Clock &clock, Telemetry &telemetry, Parts parts,
                      QObject *parent = nullptr);
    ~TranscriptionStep() override;

    // Runs the back half for an accepted clip; returns at once, the run goes on through the
    // event loop. `unheard` is the in-app build's tail for its in-process model; this build
    // transcribes in the engine and never has one.
    void run(AudioCapture::Capture capture, DictationFlow::Unheard unheard);

    // The "transcribe" parameters for a clip and its context.
    static Param::Object transcribeParams(const QString &audioBase64, const AudioCapture::Diagnostics &diagnostics,
                                          const AppContext &context, bool sensitive, bool retainAudio,
                                          const QString &livePreview);
    // The short text of a failed request: "Engine not running", "Engine timed out", or the
    // error's own sentence.
    static QString shortMessage(const RequestError &error);
    // The samples as little-endian 32-bit floats in standard Base64.
    static QString encodeAudio(const std::vector<float> &samples);

    // Whether the stale-grant announcement has been shown in this run of the application.
    bool staleGrantShown() const { return staleGrantShown_; }

private:
    struct Run;

    void contextTaken(const std::shared_ptr<Run> &run, const DictationFlow::InsertionContext &taken);
    void sendRequest(const std::shared_ptr<Run> &run, const QString &encodedAudio);
    void receive(const std::shared_ptr<Run> &run, const TranscriptionReply &reply);
    void deleteForCommands(const std::shared_ptr<Run> &run);
    // Types the reply's text, or announces why there is none.
    void insertOrAnnounce(const std::shared_ptr<Run> &run);
    void insertText(const std::shared_ptr<Run> &run);
    void inserted(const std::shared_ptr<Run> &run, bool inserted);
    void afterInsertionReport(const std::shared_ptr<Run> &run);
    void emptyText(const std::shared_ptr<Run> &run);
    void endLiveTyper();
    void mark(const Run &run, const QString &label) const;
    // Appends a complete line to the dictation log.
    static void appendToLog(const QString &line);
    QString strategyName() const;

    AppState &state_;
    DictationFlow &flow_;
    Clock &clock_;
    Telemetry &telemetry_;
    Parts parts_;
    bool staleGrantShown_ = false;
};

} // namespace ravlo
