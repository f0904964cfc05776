/*
 * Extracts page text from a window title by checking the prefix, undoing the percent escapes into
 * bytes, and decoding those bytes strictly in one go.
 */
#include "WebText.h"

#include "JourneyFiles.h"

#include <QByteArray>

namespace ravlo::journeys {

namespace {

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

} // namespace

std::optional<QString> percentDecoded(const QString &encoded)
{
    QByteArray bytes;
    bytes.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size();) {
        if (encoded.at(i) != u'%') {
            // The run up to the next escape, as the UTF-8 it stands for.
            qsizetype end = encoded.indexOf(u'%', i);
            if (end < 0)
                end = encoded.size();
            bytes += QStringView(encoded).sliced(i, end - i).toUtf8();
            i = end;
            continue;
        }
        // The bounds checks make a cut escape fail: in "%4" the second digit lies past the end, so
        // low is -1.
        const int high = i + 1 < encoded.size() ? hexDigit(encoded.at(i + 1)) : -1;
        const int low = i + 2 < encoded.size() ? hexDigit(encoded.at(i + 2)) : -1;
        if (high < 0 || low < 0)
            return std::nullopt;
        // "%C3" gives 12 * 16 + 3 = 195, one byte.
        bytes += char(high * 16 + low);
        i += 3;
    }
    // Decoded only now because one character may span several escapes, as "%C3%A9" does.
    return strictUtf8(bytes);
}

std::optional<QString> webTextOf(const QString &title)
{
    static const QString kPrefix = QStringLiteral("RWP:");
    if (!title.startsWith(kPrefix))
        return std::nullopt;
    return percentDecoded(title.mid(kPrefix.size()));
}

} // namespace ravlo::journeys
