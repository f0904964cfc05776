#include "EngineOutput.h"

#include <QStringDecoder>

namespace ravlo {
namespace {

// Where the last character of `bytes` starts when it is incomplete; bytes.size() otherwise.
qsizetype incompleteTailStart(const QByteArray &bytes)
{
    const qsizetype size = bytes.size();
    for (qsizetype back = 1; back <= 4 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte: the lead is further back
        const qsizetype needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return needed > back ? size - back : size;
    }
    return size;
}

} // namespace

QString EngineOutput::decodedLine(const QByteArray &line)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(line);
    return decoder.hasError() ? QString() : text;
}

QString EngineOutput::take(const QByteArray &chunk)
{
    pending_ += chunk;
    QString lines;
    qsizetype start = 0;
    while (true) {
        const qsizetype end = pending_.indexOf('\n', start);
        if (end < 0)
            break;
        // A whole line that came in one read is cut as it would have been across reads.
        QByteArray line = pending_.mid(start, end - start);
        while (line.size() > kLongestLine)
            line.remove(0, handOnHead(line, lines));
        if (const QString text = decodedLine(line); !text.isEmpty())
            lines += text + QLatin1Char('\n');
        start = end + 1;
    }
    pending_.remove(0, start);
    while (pending_.size() > kLongestLine)
        pending_.remove(0, handOnHead(pending_, lines));
    return lines;
}

qsizetype EngineOutput::handOnHead(const QByteArray &bytes, QString &lines)
{
    QByteArray head = bytes.left(kLongestLine);
    head.truncate(incompleteTailStart(head));
    if (head.isEmpty())
        head = bytes.left(kLongestLine); // no character boundary at all: invalid anyway
    if (const QString line = decodedLine(head); !line.isEmpty())
        lines += line + QLatin1Char('\n');
    return head.size();
}

QString EngineOutput::finish()
{
    const QString line = decodedLine(pending_);
    pending_.clear();
    return line;
}

} // namespace ravlo
