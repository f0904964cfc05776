#pragma once

#include <QByteArray>
#include <QString>

namespace ravlo {

// Turns the engine's output, as it arrives in reads of any size, into whole lines of text. A
// line or a UTF-8 character cut between two reads is carried to the next read, so neither is
// split or lost. A line that is not valid UTF-8 is dropped; the lines around it are kept. A
// line longer than kLongestLine bytes is handed on in pieces of about that size (cut between
// characters), so an engine writing without line breaks cannot make the buffer grow without
// bound. Used on one thread.
class EngineOutput {
public:
    static constexpr qsizetype kLongestLine = 64 * 1024;

    // The complete lines that `chunk` finishes, each followed by "\n"; empty when none.
    QString take(const QByteArray &chunk);

    // The line left unfinished when the output ends (without "\n"), and a fresh start.
    QString finish();

private:
    static QString decodedLine(const QByteArray &line);
    // Hands on the head of the overlong `bytes` (at most kLongestLine bytes, cut between
    // characters) as a line appended to `lines`; answers the number of bytes it took.
    static qsizetype handOnHead(const QByteArray &bytes, QString &lines);

    QByteArray pending_;
};

} // namespace ravlo
