/*
 * Maps each analytics event to the text sent to the service and derives the list of all events
 * from that same mapping. One switch is the single source: the count probes it from 0 upwards
 * until a value has no name, and the array is filled to that length at compile time. PostHog
 * builds its set of accepted names from the two public functions, so an event that drops out of
 * the list is refused when recorded.
 */
#include "Event.h"

#include <array>
#include <cstddef>

namespace ravlo::analytics {

namespace {

// The name of each event. An event added to the enumeration without a name here is a warning
// (-Wswitch), and the list of all events follows from the names.
constexpr const char *nameOf(Event event)
{
    // Leave out a default label: it would silence the warning for a missing name.
    switch (event) {
    // The texts also sit in the spool file, so after a rename, events stored under the old text
    // are discarded on restore.
    case Event::appLaunched:
        return "app_launched";
    case Event::appReady:
        return "app_ready";
    case Event::engineLoaded:
        return "engine_loaded";
    case Event::engineLoadFailed:
        return "engine_load_failed";
    case Event::engineUnloaded:
        return "engine_unloaded";
    case Event::permissionsChanged:
        return "permissions_changed";
    case Event::signInStarted:
        return "sign_in_started";
    case Event::signInSucceeded:
        return "sign_in_succeeded";
    case Event::signInFailed:
        return "sign_in_failed";
    case Event::signInCancelled:
        return "sign_in_cancelled";
    case Event::signUpStarted:
        return "sign_up_started";
    case Event::signUpSucceeded:
        return "sign_up_succeeded";
    case Event::signUpFailed:
        return "sign_up_failed";
    case Event::signUpNeedsConfirmation:
        return "sign_up_needs_confirmation";
    case Event::passwordResetRequested:
        return "password_reset_requested";
    case Event::passwordResetCompleted:
        return "password_reset_completed";
    case Event::passwordResetFailed:
        return "password_reset_failed";
    case Event::errorShown:
        return "error_shown";
    case Event::appSelfTerminated:
        return "app_self_terminated";
    case Event::signedOut:
        return "signed_out";
    case Event::dictationStarted:
        return "dictation_started";
    case Event::dictationCancelled:
        return "dictation_cancelled";
    case Event::dictationCompleted:
        return "dictation_completed";
    case Event::dictationRejected:
        return "dictation_rejected";
    case Event::insertionFailed:
        return "insertion_failed";
    case Event::commandFired:
        return "command_fired";
    case Event::correctionCaptured:
        return "correction_captured";
    case Event::termLearned:
        return "term_learned";
    case Event::supportOpened:
        return "support_opened";
    case Event::daemonCrashed:
        return "daemon_crashed";
    case Event::daemonRestarted:
        return "daemon_restarted";
    case Event::daemonRefused:
        return "daemon_refused";
    case Event::menuBarIconHidden:
        return "menu_bar_icon_hidden";
    case Event::requestFailed:
        return "request_failed";
    case Event::unexpectedError:
        return "unexpected_error";
    }
    // Doubles as the end mark that stops the counting loop.
    return nullptr; // a value that is no event
}

// The enumeration counts from 0 without gaps, so its size is the first value without a name.
constexpr std::size_t eventCount()
{
    std::size_t count = 0;
    // With the present list, 0 to 34 have names and 35 gives null, so the count is 35. Were value
    // 3 unnamed, counting would stop at 3 and the later events would vanish from the list.
    while (nameOf(Event(count)) != nullptr)
        ++count;
    return count;
}

constexpr std::array<Event, eventCount()> kEvents = [] {
    std::array<Event, eventCount()> events{};
    for (std::size_t i = 0; i < events.size(); ++i)
        events[i] = Event(i);
    return events;
}();

} // namespace

QString eventName(Event event)
{
    // A value outside the enumeration gives a null QString.
    return QString::fromLatin1(nameOf(event));
}

std::span<const Event> allEvents()
{
    // The span views a constant with static lifetime, so callers may keep it.
    return kEvents;
}

} // namespace ravlo::analytics
