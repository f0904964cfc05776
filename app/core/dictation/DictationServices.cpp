#include "DictationServices.h"

#include "DictationFlow.h"
#include "TranscriptionStep.h"
#include "Vocabulary.h"
#include "core/base/Log.h"
#include "core/keys/HotkeyManager.h"
#include "core/state/AppState.h"
#include "typing/corrections/CorrectionServices.h"

#include "access/Accessibility.h"
#include "access/FocusedField.h"
#include "clipboard/Clipboard.h"
#include "frontapp/FrontApp.h"
#include "typing/insertion/AccessibilityContext.h"
#include "typing/insertion/AccessibilityUnlock.h"
#include "typing/insertion/TextInjector.h"
#include "typing/text/InsertionJournal.h"

#include <QCoreApplication>

namespace ravlo {

namespace {

// Until the learned-word panel exists, a learned word is written to the log.
class LoggedToast final : public LearnedToast {
public:
    void show(const QString &heard, const QString &meant, bool noted) override
    {
        if (heard.isEmpty() || meant.isEmpty())
            return;
        qCInfo(Log::app).noquote() << (noted ? "Noted" : "Learned") << heard << "->" << meant;
    }
};

} // namespace

DictationServices::DictationServices(AppState &state, Layers layers, QObject *parent)
    : QObject(parent), state_(state), accessibility_(layers.accessibility), clipboard_(layers.clipboard),
      frontApp_(layers.frontApp), unlock_(std::make_unique<AccessibilityUnlock>(accessibility_, state.preferences())),
      context_(std::make_unique<AccessibilityContext>(frontApp_, accessibility_, *unlock_)),
      injector_(
          std::make_unique<TextInjector>(accessibility_, clipboard_, frontApp_, state.keys(), *unlock_, state.clock())),
      journal_(std::make_unique<InsertionJournal>(state.clock())),
      corrections_(layers.corrections ? std::move(layers.corrections) : std::make_unique<NoCorrectionSessions>()),
      toast_(layers.toast ? std::move(layers.toast) : std::make_unique<LoggedToast>())
{
    Vocabulary::Hooks hooks;
    hooks.focusedElement = [this]() -> std::shared_ptr<const FocusedField> {
        const std::optional<FrontApplication> front = frontApp_.current();
        if (!front || !accessibility_.isTrusted())
            return nullptr;
        AccessibleElement focused = accessibility_.focusedElement(front->pid);
        if (!focused)
            return nullptr;
        return std::make_shared<const FocusedField>(FocusedField{std::move(focused)});
    };
    vocabulary_ = std::make_unique<Vocabulary>(state, state.clock(), *corrections_, *toast_, std::move(hooks));

    TranscriptionStep::Parts parts;
    parts.injector = injector_.get();
    parts.journal = journal_.get();
    parts.corrections = corrections_.get();
    parts.clipboard = &clipboard_;
    parts.lastContextSource = [this] { return context_->lastSource(); };
    parts.watchForCorrection = [this](const QString &utteranceID, const QString &inserted, const AppContext &context) {
        vocabulary_->watchForCorrection(utteranceID, inserted, context);
    };
    parts.accessibilityRefused = std::move(layers.accessibilityRefused);
    parts.isSensitiveApplication = [](const QString &identifier) {
        return AccessibilityContext::sensitiveBundleIdentifiers().contains(identifier);
    };
    transcription_ = std::make_unique<TranscriptionStep>(state, state.dictation(), state.clock(), state.telemetry(),
                                                         std::move(parts));
    connectDictation();
    connectHotkeys();
}

DictationServices::~DictationServices()
{
    disconnect();
}

std::optional<QString> DictationServices::frontApplicationName()
{
    const std::optional<FrontApplication> front = frontApp_.current();
    if (!front || front->pid == QCoreApplication::applicationPid())
        return std::nullopt;
    return front->name;
}

bool DictationServices::applicationIsActive()
{
    const std::optional<FrontApplication> front = frontApp_.current();
    return front && front->pid == QCoreApplication::applicationPid();
}

void DictationServices::connectDictation()
{
    DictationFlow::Seams &seams = state_.dictation().seams();
    seams.transcribeAndInsert = [this](AudioCapture::Capture capture, DictationFlow::Unheard unheard) {
        transcription_->run(std::move(capture), std::move(unheard));
    };
    // Runs on the thread pool: the context reader touches no GUI-thread state.
    seams.readContext = [context = context_.get()] { return context->current(); };
    seams.frontApplicationName = [this] { return frontApplicationName(); };
    seams.applicationIsActive = [this] { return applicationIsActive(); };
}

// The user's own keys and clicks in other applications: a key press or click elsewhere means
// the journalled text may no longer sit before the caret; keystrokes and clicks go to the
// correction sessions while any runs.
void DictationServices::connectHotkeys()
{
    HotkeyManager *hotkeys = &state_.hotkeys();
    connect(hotkeys, &HotkeyManager::userEditedElsewhere, this, [this] { journal_->clear(); });
    connect(hotkeys, &HotkeyManager::userKeystroke, this, [this](const UserKeystroke &keystroke) {
        if (corrections_->hasActive())
            corrections_->keystroke(keystroke);
    });
    connect(hotkeys, &HotkeyManager::userClicked, this, [this] {
        if (corrections_->hasActive())
            corrections_->click();
    });
}

void DictationServices::disconnect()
{
    state_.hotkeys().disconnect(this);

    DictationFlow::Seams &seams = state_.dictation().seams();
    seams.transcribeAndInsert = [](AudioCapture::Capture, DictationFlow::Unheard) {
        qCInfo(Log::app) << "The application is closing: the accepted clip is dropped";
    };
    seams.readContext = [] { return AppContext{}; };
    seams.frontApplicationName = [] { return std::optional<QString>(); };
    seams.applicationIsActive = [] { return false; };
}

} // namespace ravlo
