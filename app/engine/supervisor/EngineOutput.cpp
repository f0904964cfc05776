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
        if (const QString line = decodedLine(pending_.mid(start, end - start)); !line.isEmpty())
            lines += line + QLatin1Char('\n');
        start = end + 1;
    }
    pending_.remove(0, start);
    while (pending_.size() > kLongestLine) {
        QByteArray piece = pending_.left(kLongestLine);
        piece.truncate(incompleteTailStart(piece));
        if (piece.isEmpty())
            piece = pending_.left(kLongestLine); // no character boundary at all: invalid anyway
        if (const QString line = decodedLine(piece); !line.isEmpty())
            lines += line + QLatin1Char('\n');
        pending_.remove(0, piece.size());
    }
    return lines;
}

QString EngineOutput::finish()
{
    const QString line = decodedLine(pending_);
    pending_.clear();
    return line;
}

} // namespace ravlo
