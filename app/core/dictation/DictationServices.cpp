/*
 * Implements the text-insertion side of a dictation on top of the accessibility, clipboard and
 * front-application layers it is given. The constructor builds the context reader, injector,
 * journal, correction sessions and vocabulary once, and most later calls forward to one of them.
 * Both the context reader and the injector work through one shared accessibility unlock. Edits,
 * keystrokes and clicks made elsewhere come back in through the last three methods, which clear
 * the journal or feed the correction sessions.
 */
#include "DictationServices.h"

#include "Vocabulary.h"
#include "base/Log.h"
#include "core/state/AppState.h"
#include "typing/corrections/CorrectionServices.h"

#include "access/Accessibility.h"
#include "access/FocusedField.h"
#include "clipboard/Clipboard.h"
#include "frontapp/FrontApp.h"
#include "typing/insertion/AccessibilityContext.h"
#include "typing/insertion/AccessibilityUnlock.h"
#include "typing/insertion/LiveFieldTyper.h"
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
        // A pair with either side empty is dropped without a log line.
        if (heard.isEmpty() || meant.isEmpty())
            return;
        qCInfo(Log::app).noquote() << (noted ? "Noted" : "Learned") << heard << "->" << meant;
    }
};

} // namespace

// Members are initialised in the order the header declares them, so unlock_ must stay declared
// before context_ and injector_, which dereference it here. A null corrections or toast layer is
// replaced by a default, so later code dereferences both without a check.
DictationServices::DictationServices(AppState &state, Layers layers, QObject *parent)
    : QObject(parent), state_(state), accessibility_(layers.accessibility), clipboard_(layers.clipboard),
      frontApp_(layers.frontApp), unlock_(std::make_unique<AccessibilityUnlock>(accessibility_, state.preferences())),
      context_(std::make_unique<AccessibilityContext>(frontApp_, accessibility_, *unlock_)),
      injector_(
          std::make_unique<TextInjector>(accessibility_, clipboard_, frontApp_, state.keys(), *unlock_, state.clock())),
      journal_(std::make_unique<InsertionJournal>(state.clock())),
      corrections_(layers.corrections ? std::move(layers.corrections) : std::make_unique<NoCorrectionSessions>()),
      toast_(layers.toast ? std::move(layers.toast) : std::make_unique<LoggedToast>()),
      accessibilityRefused_(std::move(layers.accessibilityRefused))
{
    Vocabulary::Hooks hooks;
    // Looks the field up afresh on each call and keeps the owner's pid with the element. The
    // answer is null when nothing is in front, the bus is not trusted or no element has focus.
    hooks.focusedElement = [this]() -> std::shared_ptr<const FocusedField> {
        const std::optional<FrontApplication> front = frontApp_.current();
        if (!front || !accessibility_.isTrusted())
            return nullptr;
        AccessibleElement focused = accessibility_.focusedElement(front->pid);
        if (!focused)
            return nullptr;
        return std::make_shared<const FocusedField>(FocusedField{std::move(focused), front->pid});
    };
    vocabulary_ = std::make_unique<Vocabulary>(state, state.clock(), *corrections_, *toast_, std::move(hooks));
}

// Defined here because the header only forward-declares the owned types, and unique_ptr needs them
// complete to delete them. Vocabulary goes before the toast and sessions it was given, as it is
// declared after them.
DictationServices::~DictationServices() = default;

AppContext DictationServices::readContext()
{
    return context_->current();
}

QString DictationServices::lastContextSource()
{
    return context_->lastSource();
}

bool DictationServices::isSensitiveApplication(const QString &bundleIdentifier)
{
    return AccessibilityContext::sensitiveBundleIdentifiers().contains(bundleIdentifier);
}

bool DictationServices::accessibilityRefused()
{
    // Calling an empty std::function throws, so it is tested first; empty means not refused.
    return accessibilityRefused_ && accessibilityRefused_();
}

QFuture<std::optional<LiveTyperBus::Binding>> DictationServices::bindLiveTyper()
{
    return LiveFieldTyper::bind(typerLayers());
}

std::unique_ptr<LiveTyper> DictationServices::makeLiveTyper(LiveTyperBus::Binding binding)
{
    return std::make_unique<LiveFieldTyper>(typerLayers(), std::move(binding));
}

LiveFieldTyper::Layers DictationServices::typerLayers()
{
    return {accessibility_, frontApp_, state_.keys(), *injector_, *unlock_, state_.clock()};
}

void DictationServices::watchForCorrection(const QString &utteranceID, const QString &inserted,
                                           const AppContext &context)
{
    vocabulary_->watchForCorrection(utteranceID, inserted, context);
}

std::optional<QString> DictationServices::frontApplicationName()
{
    const std::optional<FrontApplication> front = frontApp_.current();
    // If this process is pid 400, a front pid of 400 gives none and 512 gives that application's
    // name.
    if (!front || front->pid == QCoreApplication::applicationPid())
        return std::nullopt;
    return front->name;
}

bool DictationServices::applicationIsActive()
{
    const std::optional<FrontApplication> front = frontApp_.current();
    // With nothing in front this is false, although frontApplicationName() also answers none then.
    return front && front->pid == QCoreApplication::applicationPid();
}

void DictationServices::userEditedElsewhere()
{
    journal_->clear();
}

void DictationServices::userKeystroke(const UserKeystroke &keystroke)
{
    if (corrections_->hasActive())
        corrections_->keystroke(keystroke);
}

void DictationServices::userClicked()
{
    if (corrections_->hasActive())
        corrections_->click();
}

} // namespace ravlo
