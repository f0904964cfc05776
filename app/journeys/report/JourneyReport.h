#pragma once

#include "journeys/Task.h"

#include <QString>

#include <optional>

class QObject;

namespace ravlo {
class AppState;
class Clock;
class FrontApp;
} // namespace ravlo

namespace ravlo::journeys {

class JourneyLog;

// Where the report goes and what it reads besides the application: the journey file's
// "report" and "padLog" paths.
struct ReportPaths {
    QString report;
    QString padLog;
};

// Notes "web text" with "text" when the title of the target's window (FrontApp::windowTitleOf
// of `targetPid`) carries a page text (webTextOf); notes nothing without a target, a title, the
// prefix, or when the text does not decode.
void recordWebText(JourneyLog &log, FrontApp &frontApp, std::optional<qint64> targetPid);

// Writes the journey's report, in this order: takes the snapshot "end", notes "memory" with
// "name" "end" and the memory figures, records the web text when `webTitle` is on, asks the
// engine for its "dictionary" (120 s), reads the dictation log and the target's log, and writes
// one JSON object, indented and with sorted keys, over any file at `paths.report`:
// - "events": every event of `log`, in the order noted;
// - "pad": padEntries of the target's log;
// - "dictionary": the whole dictionary reply as plain JSON, {} when the request failed;
// - "noted", "toasts": those of the end snapshot;
// - "dictation_log": the lines of the dictation log (DictationLog::location()).
// A log that cannot be read, or is not UTF-8, counts as empty. The files are read and written
// on the work pool. A report that cannot be written throws JourneyError. GUI thread only; the
// arguments must outlive the task.
Task<> writeReport(AppState &state, JourneyLog &log, Clock &clock, QObject *context, FrontApp &frontApp,
                   ReportPaths paths, std::optional<qint64> targetPid, bool webTitle);

} // namespace ravlo::journeys
