#pragma once

#include <QString>
#include <QStringList>

namespace ravlo::TranscriptLines {

// The text of a transcript's lines: each line trimmed of white space and line breaks at both
// ends, the lines left empty dropped, the rest joined by "\n" ("" when none is left).
QString joined(const QStringList &lines);

} // namespace ravlo::TranscriptLines
