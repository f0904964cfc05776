#pragma once

#include "clock/Clock.h"

#include <QString>

namespace ravlo {

// One-line notes of text insertion and correction learning in the dictation log (what the
// accessibility unlock set on an application, a correction summary, why a correction watch
// did not start).
class DictationNote {
public:
    DictationNote() = delete;

    // Appends "<stamp>  <text>\n" to the dictation log (DictationLog::location(), so the test
    // override when one is set) with DictationLog::kSizeLimit, before returning. The stamp is
    // `at` in UTC to the second ("2026-03-01T09:15:02Z"); the text is written as given, line
    // breaks included. Never fails: file errors are ignored. Safe from any thread: notes are
    // appended whole, in the order of the calls of each thread.
    static void write(const QString &text, Clock::WallTime at = Clock::system().wallNow());
};

} // namespace ravlo
