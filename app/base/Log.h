#pragma once

#include <QLoggingCategory>

// The application's log categories. Every message carries the subsystem "ai.corvanel.app"
// and one of these categories when it reaches the system log (see SystemLog.h). Use them
// with Qt's category macros: qCInfo(ravlo::Log::app) << "...". Safe from any thread.
namespace ravlo::Log {

inline constexpr char kSubsystem[] = "ai.corvanel.app";

const QLoggingCategory &app();       // application-wide messages
const QLoggingCategory &injection(); // text insertion and correction learning
const QLoggingCategory &account();   // account sign-in and its trace
const QLoggingCategory &telemetry(); // the analytics client

} // namespace ravlo::Log
