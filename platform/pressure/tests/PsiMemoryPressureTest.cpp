// The reading of a pressure stall file, the poll of a file of the test on a manual clock, and
// the watch of this machine's /proc/pressure/memory.

#include "MemoryPressureContract.h"

#include "clock/fake/ManualClock.h"
#include "pressure/linux/PressureEpisodes.h"
#include "pressure/linux/PsiMemoryPressure.h"
#include "pressure/linux/PsiText.h"

#include "testing/TestApplication.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace ravlo {
namespace {

// The messages of the "app" category written while it exists.
class AppLog {
public:
    AppLog() : previous_(qInstallMessageHandler(&AppLog::record)) { lines().clear(); }
    ~AppLog() { qInstallMessageHandler(previous_); }
    AppLog(const AppLog &) = delete;
    AppLog &operator=(const AppLog &) = delete;

    struct Line {
        QtMsgType type;
        std::string text;
        bool operator==(const Line &) const = default;
        friend void PrintTo(const Line &line, std::ostream *out) { *out << line.type << " " << line.text; }
    };
    static std::vector<Line> &lines()
    {
        static std::vector<Line> written;
        return written;
    }

private:
    static void record(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (context.category && std::string(context.category) == "app")
            lines().push_back({type, text.toStdString()});
    }

    QtMessageHandler previous_;
};

const char kPolling[] = "memory pressure: polling some avg10 once a second";

TEST(PsiText, ReadsTheSomeAvg10Figure)
{
    struct Row {
        const char *text;
        std::optional<double> percent;
    };
    const Row rows[] = {
        {"some avg10=0.00 avg60=0.00 avg300=0.00 total=0\nfull avg10=0.00 avg60=0.00 avg300=0.00 total=0\n", 0.0},
        {"some avg10=12.34 avg60=5.00 avg300=1.00 total=987654\nfull avg10=3.00 avg60=1.00 avg300=0.50 total=1\n",
         12.34},
        {"full avg10=99.00 avg60=0 avg300=0 total=0\nsome avg10=7.50 avg60=0 avg300=0 total=0", 7.5}, // any order
        {"some avg60=1.00 avg10=100.00 total=5", 100.0},                                              // any field order
        {"some  avg10=1.25   avg60=0.00\n", 1.25},                                                    // extra spaces
        {"some avg100=4.00 avg60=1.00", std::nullopt}, // not the 10 s figure
        {"some avg60=1.00 avg300=1.00", std::nullopt}, // no avg10
        {"full avg10=4.00 avg60=1.00", std::nullopt},  // no some line
        {"some avg10=abc avg60=1.00", std::nullopt},   // not a number
        {"some avg10=1.5x avg60=1.00", std::nullopt},  // trailing text
        {"some avg10= avg60=1.00", std::nullopt},      // empty
        {"some avg10=-1.00 avg60=1.00", std::nullopt}, // below 0
        {"some avg10=nan avg60=1.00", std::nullopt},   // not finite
        {"somewhat avg10=4.00", std::nullopt},         // another line's name
        {"", std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(someAvg10(row.text), row.percent);
    }
}

// The trigger's events, every 2 s while a stall lasts, make one episode; 10 s without one end
// it.
TEST(PressureEpisodes, EventsLessThanTenSecondsApartAreOneEpisode)
{
    const Clock::Instant t0{std::chrono::hours(1)};
    struct Event {
        std::chrono::milliseconds at; // after t0
        bool begins;
    };
    const Event events[] = {{0ms, true},     {2000ms, false},  {4000ms, false}, {13999ms, false},
                            {23999ms, true}, {25999ms, false}, {35999ms, true}, {35999ms, false}};
    PressureEpisodes episodes;
    for (const Event &event : events) {
        SCOPED_TRACE(event.at.count());
        EXPECT_EQ(episodes.begins(t0 + event.at), event.begins);
    }
    episodes.reset();
    EXPECT_TRUE(episodes.begins(t0 + 36s));
}

// A pressure stall file of the test, polled on a manual clock.
class PsiPoll : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testApplication(); }

    void write(double someAvg10)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QStringLiteral("some avg10=%1 avg60=0.00 avg300=0.00 total=10\n"
                                  "full avg10=0.00 avg60=0.00 avg300=0.00 total=0\n")
                       .arg(someAvg10, 0, 'f', 2)
                       .toLatin1());
    }

    PsiMemoryPressure::Options polled() const { return {path, std::nullopt}; }

    QTemporaryDir folder;
    QString path = folder.filePath("memory");
    ManualClock clock;
};

TEST_F(PsiPoll, KeepsTheMemoryPressureContract)
{
    write(0);
    PsiMemoryPressure watch(clock, polled());
    testing::checkMemoryPressureContract({
        watch,
        [&] { write(50); },
        [&] { write(0); },
        [&] { clock.advance(PsiMemoryPressure::kPollInterval); },
    });
}

// Above 10.00 is pressure; 10.00 itself is not, and it ends an episode.
TEST_F(PsiPoll, SignalsOnceEachTimeTheFigureRisesAboveTen)
{
    write(0);
    PsiMemoryPressure watch(clock, polled());
    int signalled = 0;
    QObject::connect(&watch, &MemoryPressure::pressure, [&] { ++signalled; });
    AppLog log;
    watch.start();
    EXPECT_EQ(watch.way(), PsiMemoryPressure::Way::polling);
    EXPECT_EQ(log.lines(), (std::vector<AppLog::Line>{{QtInfoMsg, kPolling}}));

    struct Step {
        double percent;
        int signalled; // after the next reading
    };
    const Step steps[] = {{9.99, 0},  {10.00, 0}, {10.01, 1}, {80, 1}, {12, 1},
                          {10.00, 1}, {10.5, 2},  {3, 2},     {0, 2},  {11, 3}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.percent);
        write(step.percent);
        clock.advance(999ms);
        clock.advance(1ms);
        EXPECT_EQ(signalled, step.signalled);
    }
}

TEST_F(PsiPoll, TheFigureIsReadOnceASecond)
{
    write(0);
    PsiMemoryPressure watch(clock, polled());
    int signalled = 0;
    QObject::connect(&watch, &MemoryPressure::pressure, [&] { ++signalled; });
    watch.start();
    write(40);
    clock.advance(999ms);
    EXPECT_EQ(signalled, 0);
    clock.advance(1ms);
    EXPECT_EQ(signalled, 1);
}

// A file that cannot be read any more is logged once, and the poll goes on.
TEST_F(PsiPoll, AReadingThatFailsIsLoggedOnceAndThePollGoesOn)
{
    write(0);
    PsiMemoryPressure watch(clock, polled());
    int signalled = 0;
    QObject::connect(&watch, &MemoryPressure::pressure, [&] { ++signalled; });
    watch.start();
    AppLog log;
    QFile::remove(path);
    clock.advance(3s);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].type, QtWarningMsg);
    EXPECT_EQ(log.lines()[0].text.rfind("memory pressure: " + path.toStdString() + " cannot be read: ", 0), 0u);
    write(20);
    clock.advance(1s);
    EXPECT_EQ(signalled, 1);
    EXPECT_TRUE(watch.isWatching());
}

// Without a readable file nothing is watched, and the log says so.
TEST_F(PsiPoll, AnAbsentOrUnreadableFileIsNotWatchedAndTheLogSaysSo)
{
    struct Row {
        const char *name;
        const char *contents; // null: no file
        std::string line;
    };
    const Row rows[] = {
        {"absent", nullptr, " is absent; memory pressure is not watched"},
        {"no figure", "full avg10=1.00 avg60=0.00 avg300=0.00 total=0\n",
         " cannot be read (no some avg10 figure); memory pressure is not watched"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QFile::remove(path);
        if (row.contents) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(row.contents);
        }
        PsiMemoryPressure watch(clock, polled());
        AppLog log;
        watch.start();
        EXPECT_FALSE(watch.isWatching());
        EXPECT_EQ(log.lines(),
                  (std::vector<AppLog::Line>{{QtWarningMsg, "memory pressure: " + path.toStdString() + row.line}}));
        EXPECT_EQ(clock.activeTimerCount(), 0);
    }
}

// This machine's pressure stall file, where the kernel has one.
class ProcPressure : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testApplication(); }

    void SetUp() override
    {
        if (!QFile::exists(kPath))
            GTEST_SKIP() << "this kernel has no " << kPath.toStdString();
    }

    const QString kPath = QStringLiteral("/proc/pressure/memory");
    ManualClock clock;
};

// The trigger is asked for first; when the kernel refuses it the figure is polled, and the log
// tells which way the pressure is watched.
TEST_F(ProcPressure, WatchesWithATriggerOrElseByPollingAndSaysWhich)
{
    PsiMemoryPressure watch(clock, {});
    AppLog log;
    watch.start();
    ASSERT_TRUE(watch.isWatching());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].type, QtInfoMsg);
    if (watch.way() == PsiMemoryPressure::Way::trigger) {
        EXPECT_EQ(log.lines()[0].text, "memory pressure: watching a PSI trigger");
        EXPECT_EQ(clock.activeTimerCount(), 0);
    } else {
        EXPECT_EQ(log.lines()[0].text.rfind(std::string(kPolling) + " (the PSI trigger was refused: ", 0), 0u);
        EXPECT_EQ(clock.activeTimerCount(), 1);
    }
    watch.stop();
    EXPECT_FALSE(watch.isWatching());
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

TEST_F(ProcPressure, ATriggerTheKernelRefusesFallsBackToPolling)
{
    PsiMemoryPressure watch(clock, {kPath, QByteArray("some 0 0")});
    AppLog log;
    watch.start();
    EXPECT_EQ(watch.way(), PsiMemoryPressure::Way::polling);
    EXPECT_EQ(log.lines(),
              (std::vector<AppLog::Line>{
                  {QtInfoMsg, std::string(kPolling) + " (the PSI trigger was refused: Invalid argument)"}}));
    EXPECT_EQ(clock.activeTimerCount(), 1);
}

} // namespace
} // namespace ravlo
