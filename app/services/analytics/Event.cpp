#include "Event.h"

#include <array>
#include <cstddef>

namespace ravlo::analytics {

namespace {

struct Named {
    Event event;
    const char *name;
};

// In declaration order, so that an event's entry is found by its value.
constexpr std::array kNames{std::to_array<Named>({
    {Event::appLaunched, "app_launched"},
    {Event::appReady, "app_ready"},
    {Event::engineLoaded, "engine_loaded"},
    {Event::engineLoadFailed, "engine_load_failed"},
    {Event::engineUnloaded, "engine_unloaded"},
    {Event::permissionsChanged, "permissions_changed"},
    {Event::signInStarted, "sign_in_started"},
    {Event::signInSucceeded, "sign_in_succeeded"},
    {Event::signInFailed, "sign_in_failed"},
    {Event::signInCancelled, "sign_in_cancelled"},
    {Event::signUpStarted, "sign_up_started"},
    {Event::signUpSucceeded, "sign_up_succeeded"},
    {Event::signUpFailed, "sign_up_failed"},
    {Event::signUpNeedsConfirmation, "sign_up_needs_confirmation"},
    {Event::passwordResetRequested, "password_reset_requested"},
    {Event::passwordResetCompleted, "password_reset_completed"},
    {Event::passwordResetFailed, "password_reset_failed"},
    {Event::errorShown, "error_shown"},
    {Event::appSelfTerminated, "app_self_terminated"},
    {Event::signedOut, "signed_out"},
    {Event::dictationStarted, "dictation_started"},
    {Event::dictationCancelled, "dictation_cancelled"},
    {Event::dictationCompleted, "dictation_completed"},
    {Event::dictationRejected, "dictation_rejected"},
    {Event::insertionFailed, "insertion_failed"},
    {Event::commandFired, "command_fired"},
    {Event::correctionCaptured, "correction_captured"},
    {Event::termLearned, "term_learned"},
    {Event::supportOpened, "support_opened"},
    {Event::daemonCrashed, "daemon_crashed"},
    {Event::daemonRestarted, "daemon_restarted"},
    {Event::daemonRefused, "daemon_refused"},
    {Event::menuBarIconHidden, "menu_bar_icon_hidden"},
    {Event::requestFailed, "request_failed"},
    {Event::unexpectedError, "unexpected_error"},
})};

constexpr bool inDeclarationOrder()
{
    for (std::size_t i = 0; i < kNames.size(); ++i)
        if (kNames[i].event != Event(i))
            return false;
    return true;
}
static_assert(inDeclarationOrder(), "every event has one entry, in declaration order");
static_assert(kNames.back().event == Event::unexpectedError, "the last event has an entry");

constexpr std::array<Event, kNames.size()> allOf()
{
    std::array<Event, kNames.size()> events{};
    for (std::size_t i = 0; i < kNames.size(); ++i)
        events[i] = kNames[i].event;
    return events;
}
constexpr std::array kEvents = allOf();

} // namespace

QString eventName(Event event)
{
    return QString::fromLatin1(kNames[std::size_t(event)].name);
}

std::span<const Event> allEvents()
{
    return kEvents;
}

} // namespace ravlo::analytics
