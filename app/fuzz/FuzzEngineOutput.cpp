// The engine's standard error as the supervisor filters it: bytes in reads of any size become
// whole lines of valid UTF-8, none longer than EngineOutput::kLongestLine bytes.
//
// Input: byte 0 picks how the reads are cut, byte 1 how many times the first line of the rest
// is repeated (so that lines longer than kLongestLine come up with short inputs), the rest is
// the output.
#include "FuzzSupport.h"

#include "engine/supervisor/EngineOutput.h"

#include <QStringList>

namespace ravlo {
namespace {

using fuzz::check;

// Every line the filter hands on for `output`, read in chunks of the sizes `nextSize` gives.
template <typename NextSize> QString filtered(const QByteArray &output, NextSize nextSize)
{
    EngineOutput filter;
    QString lines;
    for (qsizetype start = 0; start < output.size();) {
        const qsizetype size = std::min<qsizetype>(nextSize(), output.size() - start);
        lines += filter.take(output.mid(start, size));
        start += size;
    }
    const QString last = filter.finish();
    return last.isEmpty() ? lines : lines + last + QLatin1Char('\n');
}

} // namespace
} // namespace ravlo

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    ravlo::fuzz::silenceLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace ravlo;
    if (size < 2)
        return 0;
    const QByteArray body = fuzz::bytes(data + 2, size - 2);
    const qsizetype firstLineEnd = body.indexOf('\n') < 0 ? body.size() : body.indexOf('\n');
    const QByteArray output = body.left(firstLineEnd).repeated(1 + data[1]) + body.mid(firstLineEnd);

    const QString whole = filtered(output, [&] { return output.size() + 1; });
    // Read sizes from 1 byte to about three times the longest line, as a pipe may deliver.
    quint32 state = data[0] * 2654435761u + 1;
    const QString cut = filtered(output, [&] {
        state = state * 1664525u + 1013904223u;
        return static_cast<qsizetype>(1 + (state >> 8) % (3 * EngineOutput::kLongestLine));
    });
    const QString bytewise = output.size() <= 4096 ? filtered(output, [] { return 1; }) : whole;

    fuzz::check(cut == whole && bytewise == whole, "the lines do not depend on how the reads are cut");
    const QStringList lines = whole.split(QLatin1Char('\n'));
    fuzz::check(lines.last().isEmpty(), "every line handed on ends in a line feed");
    for (const QString &line : lines)
        fuzz::check(line.toUtf8().size() <= EngineOutput::kLongestLine, "no line handed on is longer than the limit");
    return 0;
}
