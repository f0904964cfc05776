/*
 * Collects the trimmed lines that still have text in a new list, leaving the input unchanged.
 */
#include "TranscriptLines.h"

namespace ravlo::TranscriptLines {

QString joined(const QStringList &lines)
{
    QStringList kept;
    for (const QString &line : lines)
        if (QString text = line.trimmed(); !text.isEmpty())
            kept.append(std::move(text));
    return kept.join(QLatin1Char('\n'));
}

} // namespace ravlo::TranscriptLines
