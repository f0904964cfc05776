/*
 * Checks the dictation log from two sides: what append() does to real files, and what text the
 * line builders produce. The file tests run in a fixture that gives each test its own temporary
 * folder, pass append() an explicit path and size limit, then read the log and its ".1" copy back
 * and compare bytes, modes and inodes. The concurrency tests write lines that can be rebuilt from
 * their thread and index, so a lost or split line shows when the files are read. Most text tests
 * pass a set wall time and compare whole lines, without touching a file.
 */
#include "base/DictationLog.h"

#include "clock/fake/ManualClock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <latch>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ravlo {
namespace {

using namespace std::chrono_literals;

// 2025-01-31T09:15:02.999Z: the fraction must be cut off, not rounded.
const Clock::WallTime kAt = std::chrono::sys_days{std::chrono::year{2025} / 1 / 31} + 9h + 15min + 2s + 999ms;
// kAt as the log prints it. Rounding the 999 ms up would have given 09:15:03Z, so each test that
// compares against this text also checks the cut.
const QString kStamp = QStringLiteral("2025-01-31T09:15:02Z");

// Gives an empty array both for an empty file and for one that can't be opened, so tests that care
// about the difference also ask QFileInfo::exists().
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces what the file held. A failed ASSERT here returns from this helper only: the test is
// marked as failed, but its next statement still runs.
void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(data), data.size());
}

// A sparse file of `size` bytes (zeros), cheap to make at 4 MiB.
void makeFileOfSize(const QString &path, qint64 size)
{
    // Truncating first means that resize() extends an empty file, so the whole length reads as
    // zeros and none of an earlier case's bytes remain.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_TRUE(file.resize(size));
}

// GoogleTest builds a new fixture for each test, so each starts with an empty logs folder and no
// log or copy; the folder is deleted with dir_ at the end.
class DictationLogFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // Made ahead so that most tests start with the folder in place; the tests about missing
        // folders use other paths below dir_.
        ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("logs")));
        log_ = dir_.path() + QStringLiteral("/logs/dictation.log");
        // Has to be the name append() moves a full log to: the log's own path with ".1" added.
        rotated_ = log_ + QStringLiteral(".1");
    }

    QTemporaryDir dir_;
    QString log_;
    QString rotated_;
};

TEST_F(DictationLogFileTest, FirstAppendCreatesPrivateFileWithTheLine)
{
    DictationLog::append(QStringLiteral("first line\n"), log_, DictationLog::kSizeLimit);

    EXPECT_EQ(contents(log_), QByteArray("first line\n"));
    struct stat status {};
    // stat() wants the path as bytes in the file system's encoding, hence encodeName() instead of
    // a plain conversion.
    ASSERT_EQ(::stat(QFile::encodeName(log_).constData(), &status), 0);
    // 0077 selects the group's and others' permission bits. A file left at the common 0644 would
    // give 0044 here and fail.
    EXPECT_EQ(status.st_mode & 0077, 0u) << "the log is readable by others";
}

TEST_F(DictationLogFileTest, AppendKeepsEarlierLinesAndEncodesUtf8)
{
    writeFile(log_, "earlier\n");

    DictationLog::append(QStringLiteral("caf\u00e9 \u2014 ok\n"), log_, DictationLog::kSizeLimit);
    DictationLog::append(QStringLiteral("last\n"), log_, DictationLog::kSizeLimit);

    // The log holds UTF-8 while QString holds UTF-16: U+00E9 becomes the two bytes c3 a9 and
    // U+2014 the three bytes e2 80 94.
    EXPECT_EQ(contents(log_), QByteArray("earlier\ncaf\xc3\xa9 \xe2\x80\x94 ok\nlast\n"));
}

// The size is judged before the line is written, and only a size strictly above the limit rotates.
// A log of exactly 4 MiB therefore takes one more line and ends 38 bytes past the limit; the next
// append would move it.
TEST_F(DictationLogFileTest, RotatesOnlyWhenTheFileIsPastTheLimit)
{
    struct Case {
        const char *name;
        qint64 sizeBefore;
        qint64 limit;
        bool rotates;
    };
    // Limit 0 still leaves an empty file in place, as 0 is not above 0. With -5 taken as it
    // stands, 0 would be above the limit and an empty log would be moved aside, which is why
    // negative limits count as 0.
    const std::vector<Case> cases = {
        {"exactly at the limit", DictationLog::kSizeLimit, DictationLog::kSizeLimit, false},
        {"one byte past the limit", DictationLog::kSizeLimit + 1, DictationLog::kSizeLimit, true},
        {"limit 0, empty file", 0, 0, false},
        {"limit 0, one byte", 1, 0, true},
        {"negative limit counts as 0, empty file", 0, -5, false},
    };
    const QByteArray line = "2025-01-31T09:15:02Z  released  +12ms\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A rotating case leaves its copy behind, which would make the next case's check for no
        // copy fail. The log itself needs no removal, since makeFileOfSize() truncates it.
        QFile::remove(rotated_);
        makeFileOfSize(log_, c.sizeBefore);

        DictationLog::append(QString::fromUtf8(line), log_, c.limit);

        const QByteArray now = contents(log_);
        if (c.rotates) {
            // After a rotation the log holds the new line alone, and the copy has the old size to
            // the byte: the line that triggered the move is not in it.
            EXPECT_EQ(now, line);
            EXPECT_EQ(QFileInfo(rotated_).size(), c.sizeBefore);
        } else {
            EXPECT_FALSE(QFileInfo::exists(rotated_));
            EXPECT_EQ(now.size(), c.sizeBefore + line.size());
            EXPECT_TRUE(now.endsWith(line));
        }
    }
}

// Only one old copy is kept, so a second rotation discards the first copy instead of numbering on
// or failing because the name is taken.
TEST_F(DictationLogFileTest, RotationReplacesAnOlderCopy)
{
    writeFile(rotated_, "older copy\n");
    makeFileOfSize(log_, DictationLog::kSizeLimit + 1);

    DictationLog::append(QStringLiteral("new\n"), log_, DictationLog::kSizeLimit);

    EXPECT_EQ(contents(log_), QByteArray("new\n"));
    const QByteArray copy = contents(rotated_);
    // The full log is all zeros, so its exact size together with the missing text shows that the
    // old copy was replaced, not appended to.
    EXPECT_EQ(copy.size(), DictationLog::kSizeLimit + 1);
    EXPECT_FALSE(copy.startsWith("older copy"));
}

TEST_F(DictationLogFileTest, FailedMoveKeepsTheLogAndAppendsToIt)
{
    // A non-empty folder in the copy's place makes the move fail.
    ASSERT_TRUE(QDir().mkpath(rotated_ + QStringLiteral("/in-the-way")));
    writeFile(log_, "kept\n");

    // With limit 0 the 5 bytes already in the log make a rotation due. append() has to try the
    // move, and on its failure go on with the file it has: neither the old line nor the new one
    // may be lost.
    DictationLog::append(QStringLiteral("new\n"), log_, 0);

    EXPECT_EQ(contents(log_), QByteArray("kept\nnew\n"));
}

// Mode bits of `path` (its permissions), or -1 when it does not exist.
int modeOf(const QString &path)
{
    struct stat status {};
    // The mask keeps the special bits beside the nine permission bits, so comparing with 0700 or
    // 0600 is exact. A masked mode is never negative, which leaves -1 free to mean a missing file.
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}

// The inode of `path`, or 0 when it does not exist.
ino_t inodeOf(const QString &path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

// append() creates each missing folder of the path itself, with mode 0700, and the file with 0600.
// The modes are compared exactly, so a folder made with the usual 0755 fails.
TEST_F(DictationLogFileTest, MissingFoldersAreMadePrivateOnTheFirstAppend)
{
    struct Case {
        const char *name;
        QString existing;    // below the temporary folder
        QStringList missing; // the folders the first append makes, outermost first
    };
    // The two cases use separate trees, so the first can't create a folder that the second expects
    // to be missing. An empty `existing` means that the temporary folder itself is the parent.
    const std::vector<Case> cases = {
        {"the logs folder", QStringLiteral("fresh"), {QStringLiteral("fresh/logs")}},
        {"the data folder too", QString(), {QStringLiteral("data"), QStringLiteral("data/logs")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A folder made here gets its mode from the test, not from append(), so it is left out of
        // `missing` and its mode is not compared.
        if (!c.existing.isEmpty()) {
            ASSERT_TRUE(QDir(dir_.path()).mkpath(c.existing));
        }
        const QString folder = dir_.filePath(c.missing.back());
        const QString file = folder + QStringLiteral("/dictation.log");
        ASSERT_FALSE(QFileInfo::exists(folder));

        DictationLog::append(QStringLiteral("first\n"), file, DictationLog::kSizeLimit);
        // The second call finds the folders already there and must neither fail on that nor
        // replace the file.
        DictationLog::append(QStringLiteral("second\n"), file, DictationLog::kSizeLimit);

        EXPECT_EQ(contents(file), QByteArray("first\nsecond\n"));
        for (const QString &made : c.missing)
            EXPECT_EQ(modeOf(dir_.filePath(made)), 0700) << made.toStdString();
        EXPECT_EQ(modeOf(file), 0600);
    }
}

// A plain file stands where a folder is needed, so no folder can be made below it. append()
// reports nothing to its caller; the test asks that the line is dropped and the file in the way
// stays unchanged.
TEST_F(DictationLogFileTest, AFolderThatCannotBeMadeDropsTheLine)
{
    const QString inTheWay = dir_.filePath(QStringLiteral("data"));
    writeFile(inTheWay, "a file where the folder belongs\n");
    const QString file = inTheWay + QStringLiteral("/logs/dictation.log");

    DictationLog::append(QStringLiteral("lost\n"), file, DictationLog::kSizeLimit);
    // Repeated with limit 0, under which a log of one byte would be rotated, to cover the smallest
    // limit when there is no log at all.
    DictationLog::append(QStringLiteral("lost\n"), file, 0);

    EXPECT_EQ(contents(inTheWay), QByteArray("a file where the folder belongs\n"));
    EXPECT_FALSE(QFileInfo::exists(file));
}

// Another process appending to the same log (a second instance, a person's `echo >>`) holds it
// open with O_APPEND.
class OtherWriter {
public:
    // O_APPEND makes the kernel move to the current end of the file before each write, so this
    // writer never overwrites a line appended through another descriptor. When it comes first,
    // O_CREAT makes the log, with no rights for group or others.
    explicit OtherWriter(const QString &path)
        : fd_(::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600))
    {}
    ~OtherWriter()
    {
        // A failed open() leaves -1 here, which must not be passed to close().
        if (fd_ >= 0)
            ::close(fd_);
    }
    // The object owns its descriptor. A copy would close the same number a second time, by when it
    // could belong to another file.
    OtherWriter(const OtherWriter &) = delete;
    OtherWriter &operator=(const OtherWriter &) = delete;

    bool isOpen() const { return fd_ >= 0; }
    bool write(const QByteArray &line) const
    {
        // One write() call carries the whole line, and a short write counts as a failure just as
        // an error does.
        return ::write(fd_, line.constData(), size_t(line.size())) == line.size();
    }
    // Makes the file `size` bytes long (sparse), as a long history of lines would.
    bool grow(qint64 size) const { return ::ftruncate(fd_, off_t(size)) == 0; }
    // The inode it writes to, wherever that file now is.
    ino_t inode() const
    {
        // fstat() asks the descriptor, not a path, so the answer stays the same after the log has
        // been renamed.
        struct stat status {};
        return ::fstat(fd_, &status) == 0 ? status.st_ino : 0;
    }

private:
    int fd_;
};

// A log rewritten instead of appended to (read, add the line, write it back or over a fresh
// file) would lose the other writer's line or leave it writing to a file nobody reads.
TEST_F(DictationLogFileTest, AppendsInPlaceBesideAnotherWriter)
{
    DictationLog::append(QStringLiteral("ours 1\n"), log_, DictationLog::kSizeLimit);
    // Taken once the first append has created the file; the checks at the end compare both the
    // path and the other writer's descriptor with it.
    const ino_t inode = inodeOf(log_);
    const OtherWriter other(log_);
    ASSERT_TRUE(other.isOpen());
    ASSERT_TRUE(other.write("theirs 1\n"));
    DictationLog::append(QStringLiteral("ours 2\n"), log_, DictationLog::kSizeLimit);
    ASSERT_TRUE(other.write("theirs 2\n"));
    DictationLog::append(QStringLiteral("ours 3\n"), log_, DictationLog::kSizeLimit);

    EXPECT_EQ(contents(log_), QByteArray("ours 1\ntheirs 1\nours 2\ntheirs 2\nours 3\n"));
    EXPECT_EQ(inodeOf(log_), inode);
    EXPECT_EQ(other.inode(), inode);
    EXPECT_FALSE(QFileInfo::exists(rotated_));
}

// Past 4 MiB the whole file, the other writer's lines included, is moved aside as it is (the
// same inode, which the other writer keeps writing to), and our line starts a new log.
TEST_F(DictationLogFileTest, MovesAFullLogAsideWithTheOtherWritersLines)
{
    // The other writer opens first and so creates the file; append() then has to join a log it did
    // not make.
    const OtherWriter other(log_);
    ASSERT_TRUE(other.isOpen());
    const ino_t inode = other.inode();
    DictationLog::append(QStringLiteral("ours 1\n"), log_, DictationLog::kSizeLimit);
    // Sets the size to exactly the limit: "ours 1" stays at the start and zeros fill the rest.
    // That alone would not rotate; the 9 bytes of "theirs 1\n" written next put the file past the
    // limit.
    ASSERT_TRUE(other.grow(DictationLog::kSizeLimit));
    ASSERT_TRUE(other.write("theirs 1\n"));
    DictationLog::append(QStringLiteral("ours 2\n"), log_, DictationLog::kSizeLimit);

    EXPECT_EQ(inodeOf(rotated_), inode);
    const QByteArray copy = contents(rotated_);
    EXPECT_EQ(copy.size(), DictationLog::kSizeLimit + 9);
    EXPECT_TRUE(copy.startsWith("ours 1\n"));
    EXPECT_TRUE(copy.endsWith("theirs 1\n"));
    // Only the line that found the log too long is in the new file. Its inode has to differ from
    // the old one, and its mode has to be 0600 again, since the new file takes nothing over from
    // the moved one.
    EXPECT_EQ(contents(log_), QByteArray("ours 2\n"));
    EXPECT_NE(inodeOf(log_), inode);
    EXPECT_EQ(modeOf(log_), 0600);
}

// The line that writer `thread` appends as its `index`-th: lengths vary, UTF-8 included.
QByteArray lineOf(int thread, int index)
{
    // Padding runs from 0 to 299 and depends on nothing but the two numbers, so the checker can
    // rebuild the line. Thread 2, index 10: (370 + 22) % 300 = 92.
    const int padding = (index * 37 + thread * 11) % 300;
    return QByteArray("thread ") + QByteArray::number(thread) + " line " + QByteArray::number(index) + " caf\xc3\xa9 " +
           QByteArray(padding, 'x') + '\n';
}

// Runs `threads` writers of `perThread` lines each, all starting together.
void writeConcurrently(const QString &file, qint64 limit, int threads, int perThread)
{
    // Each writer counts the latch down and waits until all have arrived. Without it the first
    // threads could finish before the last ones start, and there would be little contention.
    std::latch start(threads);
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        // `t` is captured by value because the loop goes on changing it while the thread runs. The
        // rest is captured by reference, which holds because the threads are joined before this
        // function returns.
        writers.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int i = 0; i < perThread; ++i)
                DictationLog::append(QString::fromUtf8(lineOf(t, i)), file, limit);
        });
    }
    // Joining also means that the caller reads files nobody is still writing to.
    for (std::thread &writer : writers)
        writer.join();
}

// Lines of one writer found in a log: the first and last index, and how many.
struct WriterSpan {
    int first = -1;
    int last = -1;
    int count = 0;
};

// Every line of `data` must be a whole line of some writer, and each writer's lines must be
// consecutive (no line lost in between, none repeated, none out of order).
QHash<int, WriterSpan> checkWholeConsecutiveLines(const QByteArray &data, int threads, int perThread)
{
    // A log that doesn't end in a newline was cut within a line. An empty one is accepted, since
    // the caller decides how many lines it expects.
    EXPECT_TRUE(data.isEmpty() || data.endsWith('\n'));
    QHash<int, WriterSpan> spans;
    for (const QByteArray &line : data.split('\n')) {
        // split() leaves an empty piece after the final newline.
        if (line.isEmpty())
            continue;
        const QList<QByteArray> words = line.split(' ');
        bool parsed = words.size() >= 4;
        const int t = parsed ? words[1].toInt(&parsed) : -1;
        const int i = parsed ? words[3].toInt(&parsed) : -1;
        // The range checks come first, so lineOf() is called only with numbers a writer could have
        // used. Comparing the whole rebuilt line then catches a single missing or foreign byte
        // that leaves the numbers readable.
        if (!parsed || t < 0 || t >= threads || i < 0 || i >= perThread || line + '\n' != lineOf(t, i)) {
            ADD_FAILURE() << "split or foreign line: " << line.left(80).constData();
            continue;
        }
        // Creates the span at a writer's first line, so a writer without lines has no entry at
        // all.
        WriterSpan &span = spans[t];
        if (span.count > 0)
            EXPECT_EQ(i, span.last + 1) << "thread " << t << ": a line lost, repeated or out of order";
        else
            span.first = i;
        // Set even after a mismatch, so one gap is reported once and not again for each line that
        // follows.
        span.last = i;
        ++span.count;
    }
    return spans;
}

TEST_F(DictationLogFileTest, ConcurrentAppendsLoseNoLineAndSplitNone)
{
    constexpr int kThreads = 8;
    constexpr int kPerThread = 500;

    // 8 × 500 lines of at most 324 bytes come to under 1.3 MB, well below the 4 MiB limit, so no
    // rotation can excuse a missing line.
    writeConcurrently(log_, DictationLog::kSizeLimit, kThreads, kPerThread);

    const QHash<int, WriterSpan> spans = checkWholeConsecutiveLines(contents(log_), kThreads, kPerThread);
    ASSERT_EQ(spans.size(), kThreads);
    for (const WriterSpan &span : spans) {
        // Starting at 0 with 500 consecutive lines leaves only 0 to 499, so the last index needs
        // no check of its own.
        EXPECT_EQ(span.first, 0);
        EXPECT_EQ(span.count, kPerThread);
    }
    EXPECT_FALSE(QFileInfo::exists(rotated_));
}

TEST_F(DictationLogFileTest, ConcurrentAppendsAcrossRotationsStayWhole)
{
    constexpr int kThreads = 8;
    constexpr int kPerThread = 300;
    // Within 300 lines each writer uses every padding from 0 to 299 once, so the run writes about
    // 400 KB. At 4 KiB a log, that makes roughly a hundred rotations while the writers compete.
    constexpr qint64 kLimit = 4 * 1024;

    writeConcurrently(log_, kLimit, kThreads, kPerThread);

    // Rotation drops only what came before the copy: read together, the copy and the log hold
    // every line appended since some moment, so each writer's lines run on to its last one.
    const QByteArray copy = contents(rotated_);
    const QByteArray current = contents(log_);
    // The copy is older than the log, so it has to come first for the indexes to run on. A writer
    // that finished early may have had all its lines rotated away, so the loop below checks just
    // the writers found and not their number.
    const QHash<int, WriterSpan> spans = checkWholeConsecutiveLines(copy + current, kThreads, kPerThread);
    for (auto span = spans.cbegin(); span != spans.cend(); ++span)
        EXPECT_EQ(span->last, kPerThread - 1) << "thread " << span.key();
    EXPECT_GT(copy.size(), kLimit);
    // A log within the limit may take one more line, so it can exceed the limit by one line's
    // length. lineOf(0, 299) has 288 bytes; the added 300 covers the longest line, 324 bytes.
    EXPECT_LE(current.size(), kLimit + lineOf(0, kPerThread - 1).size() + 300);
}

TEST(DictationLogLocation, OverrideElseDataFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The environment belongs to the whole process, so the value is kept and put back at the end
    // for the tests that run later.
    const QByteArray savedDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path()));

    EXPECT_EQ(DictationLog::location(), dir.path() + QStringLiteral("/Corvanel/logs/dictation.log"));
    // A folder passed in is used directly, with only "logs/dictation.log" below it; the
    // application's own folder name is added just to the data folder.
    EXPECT_EQ(DictationLog::location(QStringLiteral("/support")), QStringLiteral("/support/logs/dictation.log"));

    // The override wins even over a folder passed in. It is process-wide, so it has to be cleared
    // with nullopt below, or later tests would see this path.
    DictationLog::setLocationForTesting(QStringLiteral("/elsewhere/test.log"));
    EXPECT_EQ(DictationLog::location(), QStringLiteral("/elsewhere/test.log"));
    EXPECT_EQ(DictationLog::location(QStringLiteral("/support")), QStringLiteral("/elsewhere/test.log"));

    DictationLog::setLocationForTesting(std::nullopt);
    EXPECT_EQ(DictationLog::location(QStringLiteral("/support")), QStringLiteral("/support/logs/dictation.log"));
    qputenv("XDG_DATA_HOME", savedDataHome);
}

TEST(DictationLogLine, TimestampIsUtcToTheSecondWithZ)
{
    EXPECT_EQ(DictationLog::timestamp(kAt), kStamp);
    // A line is the stamp, two spaces, the text and one newline.
    EXPECT_EQ(DictationLog::line(QStringLiteral("text"), kAt), kStamp + QStringLiteral("  text\n"));

    // Without a time argument line() reads the real clock, so only the shape can be checked.
    const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ  now\\n$"));
    const QString now = DictationLog::line(QStringLiteral("now"));
    EXPECT_TRUE(shape.match(now).hasMatch()) << now.toStdString();
}

TEST(DictationLogMark, LineTruncatesToWholeMilliseconds)
{
    struct Case {
        Clock::Duration elapsed;
        const char *expected;
    };
    // 999,999 ns is one short of a millisecond and still gives 0; 1,999,600 us is 1999.6 ms, which
    // rounding would turn into 2000. Long spans stay in milliseconds: 75 s gives 75000.
    const std::vector<Case> cases = {
        {0ns, "released  +0ms"},
        {999'999ns, "released  +0ms"},
        {1'999'600us, "released  +1999ms"},
        {75s, "released  +75000ms"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(DictationLog::markLine(QStringLiteral("released"), c.elapsed, kAt),
                  kStamp + QStringLiteral("  ") + QLatin1String(c.expected) + QLatin1Char('\n'));
    }
}

TEST_F(DictationLogFileTest, MarkWritesElapsedSinceTheStartOnThePool)
{
    ManualClock clock;
    const Clock::Instant start = clock.now();
    clock.advance(1'999'600us);
    // Set after the advance, so the stamp is kAt whatever the advance did to the wall time. The
    // elapsed part comes from the instants, the stamp from the wall time.
    clock.setWallNow(kAt);

    // mark() returns before the line is written. Without the wait the log could be read too early,
    // or the temporary folder be deleted under the pending write.
    DictationLog::mark(QStringLiteral("reply received"), start, clock, log_).waitForFinished();

    EXPECT_EQ(contents(log_), (kStamp + QStringLiteral("  reply received  +1999ms\n")).toUtf8());
}

// The note describes the text around the cursor by length and by the class of its last character,
// without quoting it. Lengths count what a reader sees as one character, not code units.
TEST(DictationLogNote, DescribesTheInsertion)
{
    struct Case {
        const char *name;
        std::optional<QString> bundle;
        // nullopt means the text could not be read and prints "unknown"; a QString() is a text
        // that was read and is empty, and prints "empty". Either one before the cursor gives
        // last=none.
        std::optional<QString> before;
        std::optional<QString> after;
        QString formatted;
        const char *expected; // between "insertion " and " read="
        const char *leading;
    };
    const QString app = QStringLiteral("org.example.editor");
    // The class follows the whole last character. CR LF is one character, so it counts as space
    // although a lone CR counts as newline. An accented "e" is still a letter, but a "?" with a
    // combining mark is no longer a stop. leading_space is "yes" for a plain space only, not for a
    // no-break space or one carrying a mark.
    const std::vector<Case> cases = {
        {"newline", app, QStringLiteral("Dear Sam,\n"), QString(), QStringLiteral("Hi"),
         "app=org.example.editor before=10 chars after=empty last=newline", "no"},
        {"carriage return", app, QStringLiteral("a\r"), std::nullopt, QStringLiteral("Hi"),
         "app=org.example.editor before=2 chars after=unknown last=newline", "no"},
        {"line separator", app, QStringLiteral("a\u2028"), std::nullopt, QStringLiteral("Hi"),
         "app=org.example.editor before=2 chars after=unknown last=newline", "no"},
        {"paragraph separator", app, QStringLiteral("a\u2029"), std::nullopt, QStringLiteral("Hi"),
         "app=org.example.editor before=2 chars after=unknown last=newline", "no"},
        {"CR LF is one character, whitespace", app, QStringLiteral("ab\r\n"), QStringLiteral("\r\nx"),
         QStringLiteral("Hi"), "app=org.example.editor before=3 chars after=2 chars last=space", "no"},
        {"question mark", app, QStringLiteral("Is it?"), std::nullopt, QStringLiteral("Yes"),
         "app=org.example.editor before=6 chars after=unknown last=stop", "no"},
        {"full stop", app, QStringLiteral("Done."), std::nullopt, QStringLiteral("Yes"),
         "app=org.example.editor before=5 chars after=unknown last=stop", "no"},
        {"exclamation mark", app, QStringLiteral("Go!"), std::nullopt, QStringLiteral("Yes"),
         "app=org.example.editor before=3 chars after=unknown last=stop", "no"},
        {"not read", app, std::nullopt, std::nullopt, QStringLiteral("Hi"),
         "app=org.example.editor before=unknown after=unknown last=none", "no"},
        {"empty", app, QString(), QString(), QStringLiteral("Hi"),
         "app=org.example.editor before=empty after=empty last=none", "no"},
        {"letter", app, QStringLiteral("word"), std::nullopt, QStringLiteral("Hi"),
         "app=org.example.editor before=4 chars after=unknown last=letter", "no"},
        {"letter with a combining accent", app, QStringLiteral("cafe\u0301"), std::nullopt, QStringLiteral("Hi"),
         "app=org.example.editor before=4 chars after=unknown last=letter", "no"},
        {"letter outside Latin", app, QStringLiteral("\u65e5\u672c"), std::nullopt, QStringLiteral("Hi"),
         "app=org.example.editor before=2 chars after=unknown last=letter", "no"},
        {"digit", app, QStringLiteral("route 66"), std::nullopt, QStringLiteral("Hi"),
         "app=org.example.editor before=8 chars after=unknown last=digit", "no"},
        {"other number", app, QStringLiteral("\u00bd"), std::nullopt, QStringLiteral("Hi"),
         "app=org.example.editor before=1 chars after=unknown last=digit", "no"},
        {"space", app, QStringLiteral("word "), std::nullopt, QStringLiteral("Hi"),
         "app=org.example.editor before=5 chars after=unknown last=space", "no"},
        {"tab", app, QStringLiteral("word\t"), std::nullopt, QStringLiteral("Hi"),
         "app=org.example.editor before=5 chars after=unknown last=space", "no"},
        {"no-break space", app, QStringLiteral("word\u00a0"), std::nullopt, QStringLiteral("Hi"),
         "app=org.example.editor before=5 chars after=unknown last=space", "no"},
        {"object replacement", app, QStringLiteral("see \ufffc"), std::nullopt, QStringLiteral("Hi"),
         "app=org.example.editor before=5 chars after=unknown last=object", "no"},
        {"comma", app, QStringLiteral("Hello,"), std::nullopt, QStringLiteral("Hi"),
         "app=org.example.editor before=6 chars after=unknown last=mark", "no"},
        {"emoji (one character of two code units)", app, QStringLiteral("ok \U0001F642"), std::nullopt,
         QStringLiteral("Hi"), "app=org.example.editor before=4 chars after=unknown last=mark", "no"},
        {"question mark with a combining mark", app, QStringLiteral("?\u0301"), std::nullopt, QStringLiteral("Hi"),
         "app=org.example.editor before=1 chars after=unknown last=mark", "no"},
        {"formatted begins with a space", app, QStringLiteral("word"), std::nullopt, QStringLiteral(" and more"),
         "app=org.example.editor before=4 chars after=unknown last=letter", "yes"},
        {"formatted empty", app, QStringLiteral("word"), std::nullopt, QString(),
         "app=org.example.editor before=4 chars after=unknown last=letter", "no"},
        {"formatted begins with a no-break space", app, QStringLiteral("word"), std::nullopt,
         QStringLiteral("\u00a0and"), "app=org.example.editor before=4 chars after=unknown last=letter", "no"},
        {"formatted begins with a space carrying a combining mark", app, QStringLiteral("word"), std::nullopt,
         QStringLiteral(" \u0301and"), "app=org.example.editor before=4 chars after=unknown last=letter", "no"},
        {"no bundle identifier", std::nullopt, QStringLiteral("word"), std::nullopt, QStringLiteral("Hi"),
         "app=? before=4 chars after=unknown last=letter", "no"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AppContext context;
        context.bundleIdentifier = c.bundle;
        context.textBeforeCursor = c.before;
        context.textAfterCursor = c.after;
        const QString expected = kStamp + QStringLiteral("  insertion ") + QLatin1String(c.expected) +
                                 QStringLiteral(" read=accessibility leading_space=") + QLatin1String(c.leading) +
                                 QStringLiteral(" via=paste\n");
        // The argument order differs from the printed order: "paste" comes first and fills via=,
        // which ends the line, while "accessibility" fills read=.
        EXPECT_EQ(DictationLog::insertionNote(context, c.formatted, QStringLiteral("paste"),
                                              QStringLiteral("accessibility"), kAt),
                  expected);
    }
}

TEST(DictationLogLiveTyping, LineTexts)
{
    struct Case {
        const char *name;
        QString line;
        const char *expected;
    };
    const QString reason = QStringLiteral("another app came to the front");
    // The finished line takes the outcome, the reason, characters typed, characters in all and the
    // number of late answers. Counts appear only when typing was cut short, and the late part is
    // dropped at 0, with "time" for 1 and "times" for 2. A missing reason reads "stopped" in the
    // finished line but "unknown" in the stopped line.
    const std::vector<Case> cases = {
        {"finished complete", DictationLog::liveTypingFinishedLine(true, std::nullopt, 12, 12, 0, kAt),
         "live typing finished: complete"},
        {"finished complete, late once", DictationLog::liveTypingFinishedLine(true, std::nullopt, 12, 12, 1, kAt),
         "live typing finished: complete, the field answered late 1 time"},
        {"not typed with a reason, late twice", DictationLog::liveTypingFinishedLine(false, reason, 3, 10, 2, kAt),
         "live typing finished: not typed, another app came to the front after 3 of 10 characters, the field "
         "answered late 2 times"},
        {"not typed without a reason", DictationLog::liveTypingFinishedLine(false, std::nullopt, 0, 4, 0, kAt),
         "live typing finished: not typed, stopped after 0 of 4 characters"},
        {"started by keystrokes", DictationLog::liveTypingStartedLine(QStringLiteral("keystrokes"), kAt),
         "live typing: keystrokes"},
        {"started through accessibility", DictationLog::liveTypingStartedLine(QStringLiteral("accessibility"), kAt),
         "live typing: accessibility"},
        {"no field", DictationLog::liveTypingStartedLine(std::nullopt, kAt), "live typing: no field to type into"},
        {"stopped with a reason", DictationLog::liveTypingStoppedLine(reason, 7, kAt),
         "live typing stopped: another app came to the front after 7 characters"},
        {"stopped without a reason", DictationLog::liveTypingStoppedLine(std::nullopt, 0, kAt),
         "live typing stopped: unknown after 0 characters"},
        {"stale grant", DictationLog::staleGrantLine(kAt),
         "accessibility: allowed in Settings but refused (-25211); asked the user to switch RAVLO off and on"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.line, kStamp + QStringLiteral("  ") + QLatin1String(c.expected) + QLatin1Char('\n'));
    }
}

TEST(DictationLogLiveTyping, CountsUserPerceivedCharacters)
{
    EXPECT_EQ(DictationLog::characterCount(QString()), 0);
    EXPECT_EQ(DictationLog::characterCount(QStringLiteral("a\r\nb")), 3);
    // This string has 8 UTF-16 units but 6 characters: "e" and its accent count as one, and so do
    // the emoji's two surrogates.
    EXPECT_EQ(DictationLog::characterCount(QStringLiteral("cafe\u0301 \U0001F642")), 6);
}

} // namespace
} // namespace ravlo
