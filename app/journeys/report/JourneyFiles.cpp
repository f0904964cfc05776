/*
 * Turns log files into report material: a file is read whole, decoded strictly, cut into lines,
 * and the lines are kept as strings or parsed one by one as JSON. A failed read and a failed
 * decoding both end as empty text.
 */
#include "JourneyFiles.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

namespace ravlo::journeys {

std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    // Stateless makes a sequence cut short at the end an error, not input that waits for more
    // bytes.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // decode() converts lazily: the error flag is set only once the QString is built.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QStringList textLines(const QString &text)
{
    return text.split(u'\n', Qt::SkipEmptyParts);
}

QJsonArray padEntries(const QString &text)
{
    QJsonArray entries;
    for (const QString &line : textLines(text)) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError)
            continue;
        if (document.isObject())
            entries.append(document.object());
        else if (document.isArray())
            entries.append(document.array());
    }
    return entries;
}

QJsonArray dictationLogLines(const QString &text)
{
    return QJsonArray::fromStringList(textLines(text));
}

QString readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return strictUtf8(file.readAll()).value_or(QString());
}

} // namespace ravlo::journeys
