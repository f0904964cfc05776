#pragma once

#include <QString>

#include <span>

namespace ravlo::analytics {

// The events of the application's analytics. Each has one name, the text sent to the service as
// the event object's "event"; eventName() gives it. Some are recorded by no code today: the
// vocabulary keeps them so that the names stay reserved and the allow-lists' promise covers them.
enum class Event {
    appLaunched,
    appReady,
    engineLoaded,
    engineLoadFailed,
    engineUnloaded,
    permissionsChanged,
    signInStarted,
    signInSucceeded,
    signInFailed,
    signInCancelled,
    signUpStarted,
    signUpSucceeded,
    signUpFailed,
    signUpNeedsConfirmation,
    passwordResetRequested,
    passwordResetCompleted,
    passwordResetFailed,
    errorShown,
    appSelfTerminated,
    signedOut,
    dictationStarted,
    dictationCancelled,
    dictationCompleted,
    dictationRejected,
    insertionFailed,
    commandFired,
    correctionCaptured,
    termLearned,
    supportOpened,
    daemonCrashed,
    daemonRestarted,
    daemonRefused,
    menuBarIconHidden,
    requestFailed,
    unexpectedError,
};

// The name sent to the service, such as "app_launched" for Event::appLaunched.
QString eventName(Event event);

// Every event, in declaration order.
std::span<const Event> allEvents();

} // namespace ravlo::analytics
