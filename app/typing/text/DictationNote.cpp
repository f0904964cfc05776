/*
 * Turns a note into one log line and looks up the log's location on every call.
 */
#include "DictationNote.h"

#include "base/DictationLog.h"

namespace ravlo {

void DictationNote::write(const QString &text, Clock::WallTime at)
{
    DictationLog::append(DictationLog::line(text, at), DictationLog::location(), DictationLog::kSizeLimit);
}

} // namespace ravlo
