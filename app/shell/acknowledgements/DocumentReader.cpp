/*
 * Reads a whole file into memory and gives none, rather than a part, when opening or reading
 * fails.
 */
#include "DocumentReader.h"

#include <QFile>

namespace ravlo::shell {

std::optional<QByteArray> FileDocumentReader::read()
{
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    // readAll() cannot report a failure itself: only the error state tells a broken read from a
    // short or empty file.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

} // namespace ravlo::shell
