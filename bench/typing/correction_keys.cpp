// correction_keys: what correction learning costs the GUI thread, and what following a long
// field costs.
//
// 1. GUI-thread CPU time per user key press while three correction sessions follow a field
//    of 200 words: the key itself, the focus answer handed back from the accessibility thread,
//    and the two reads each session makes for it (the reading completed with the typed run
//    and the passage followed into it). The scripted bus answers at once, so what is measured
//    is our own work; the bus calls run on the accessibility pool and are not counted.
//    Target 0.5 ms.
// 2. CorrectionWatcher::follow() on a field of 5,000 words, once with one word changed and
//    once with every word after the passage changed (the largest middle the follower takes):
//    the time per call and the growth of the process's peak resident memory over the calls.
//
// Run it on request: build/bench/typing/correction_keys. It prints three lines, for example
//     corrections: 0.031 ms of GUI-thread time per key press with 3 sessions (target 0.5 ms: 0.06x)
//     corrections: follow() of one changed word in 5,000: 0.41 ms, peak memory +0 KiB
//     corrections: follow() of 5,000 changed words: 38.2 ms, peak memory +132 KiB

#include "typing/corrections/CorrectionSessionRegister.h"
#include "typing/corrections/CorrectionWatcher.h"

#include "access/FocusedField.h"
#include "access/fake/FakeAccessibility.h"
#include "clock/fake/ManualClock.h"
#include "frontapp/fake/FakeFrontApp.h"
#include "tasks/Tasks.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <ctime>

using namespace ravlo;
using namespace std::chrono_literals;

namespace {

constexpr qint64 kPid = 4242;
constexpr int kSessions = 3;
constexpr int kKeyPresses = 400;
constexpr double kTargetMs = 0.5;

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The process's peak resident memory so far, in KiB (VmHWM).
long peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return 0;
}

QString words(int count, const char *stem)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(QStringLiteral("%1%2").arg(QLatin1String(stem)).arg(i));
    return list.join(QLatin1Char(' '));
}

// Hands what came back from the pools to the GUI thread, and deletes what was left for
// deletion, as the application's event loop does.
void deliver()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Lets the bus work run and its results reach the GUI thread.
void settle()
{
    for (int round = 0; round < 4; ++round) {
        waitForPools();
        deliver();
    }
}

double keyPressMilliseconds()
{
    ManualClock clock;
    FakeAccessibility bus;
    FakeFrontApp front;
    bus.addApplication(kPid, QStringLiteral("Notes"), QStringLiteral("Notes"));
    bus.setFocusedApplication(kPid);
    front.setCurrent(FrontApplication{kPid, QStringLiteral("notes"), QStringLiteral("Notes"), {}});

    const QString passage = QStringLiteral("the quick brown fox jumps over the lazy dog");
    FakeAccessibility::Element element;
    element.text = words(90, "before") + QLatin1Char(' ') + passage + QLatin1Char(' ') + words(100, "after");
    element.caret = element.text.size();
    const int field = bus.addElement(element);
    bus.setFocus(kPid, field);

    CorrectionSessionRegister sessions(bus, front, clock);
    for (int i = 0; i < kSessions; ++i)
        sessions.start(QStringLiteral("u%1").arg(i), passage,
                       std::make_shared<const FocusedField>(FocusedField{bus.handle(field), kPid}),
                       QStringLiteral("notes"));
    settle();

    double spent = 0;
    for (int k = 0; k < kKeyPresses; ++k) {
        // The user types at the end of the field; the bus shows it at once.
        FakeAccessibility::Element typed = bus.element(field);
        typed.text += QLatin1Char('x');
        typed.caret = typed.text.size();
        bus.changeElement(field, typed);

        const double start = threadSeconds();
        sessions.keystroke(UserKeystroke::character(QStringLiteral("x")));
        spent += threadSeconds() - start;
        // The focus answer, then the key and late reads (at +40 ms and +250 ms).
        for (int step = 0; step < 3; ++step) {
            waitForPools();
            const double before = threadSeconds();
            deliver();
            clock.advance(step == 0 ? 50ms : 110ms);
            spent += threadSeconds() - before;
        }
        waitForPools();
        const double before = threadSeconds();
        deliver();
        spent += threadSeconds() - before;
    }
    if (sessions.active().size() != kSessions)
        std::fprintf(stderr, "corrections: only %lld sessions were still following\n",
                     static_cast<long long>(sessions.active().size()));
    return spent * 1000.0 / kKeyPresses;
}

struct FollowFigure {
    double milliseconds = 0;
    long peakGrowthKiB = 0;
};

FollowFigure follow(const QString &later, const CorrectionWatcher::Baseline &baseline, int runs)
{
    const long peakBefore = peakKiB();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) {
        if (!CorrectionWatcher::follow(baseline, later))
            std::fprintf(stderr, "corrections: the passage was not followed\n");
    }
    const auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
    return {elapsed.count() / runs, peakKiB() - peakBefore};
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);

    const double perKey = keyPressMilliseconds();
    std::printf("corrections: %.3f ms of GUI-thread time per key press with %d sessions (target %.1f ms: %.2fx)\n",
                perKey, kSessions, kTargetMs, perKey / kTargetMs);

    // A field of 5,000 words whose passage is its first sentence.
    const QString passage = QStringLiteral("first second third");
    const QString text = passage + QLatin1Char(' ') + words(4997, "word");
    const CorrectionWatcher::Baseline baseline{text, {0, passage.size()}};

    QString oneWord = text;
    oneWord.replace(QStringLiteral("word2500 "), QStringLiteral("changed "));
    const FollowFigure small = follow(oneWord, baseline, 50);
    std::printf("corrections: follow() of one changed word in 5,000: %.2f ms, peak memory %+ld KiB\n",
                small.milliseconds, small.peakGrowthKiB);

    // Every word after the passage's first changed: 4,999 changed words on either side.
    const QString allChanged = QStringLiteral("first ") + words(4999, "other");
    const FollowFigure large = follow(allChanged, baseline, 3);
    std::printf("corrections: follow() of 5,000 changed words: %.1f ms, peak memory %+ld KiB\n", large.milliseconds,
                large.peakGrowthKiB);
    return 0;
}
