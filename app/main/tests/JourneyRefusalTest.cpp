// The built `ravlo` asked for a journey without a home refuses before it touches a file: it ends
// with status 2 and the refusal alone on standard error, and nothing changes in its home, its XDG
// folders or its temporary folder, not even where a link waits at the fixed name a journey
// without a home would use there.

#include "base/JourneyMode.h"
#include "testing/TestApplication.h"
#include "testing/WaitUntil.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <utility>

namespace ravlo {
namespace {

constexpr std::chrono::seconds kProcessWait{60};

// One entry as lstat sees it, with a file's bytes and a link's target: any write, change of
// mode, new or removed entry below a folder (through its modification time) shows.
std::string describe(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return "unreadable";
    std::string text = std::to_string(info.st_mode) + " " + std::to_string(info.st_size) + " " +
                       std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
    if (S_ISLNK(info.st_mode))
        text += " -> " + QFile::symLinkTarget(path).toStdString();
    if (S_ISREG(info.st_mode)) {
        QFile file(path);
        text += " " + (file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("(unreadable)"));
    }
    return text;
}

// `root` and everything below it, links not followed, by path below `root`.
std::map<std::string, std::string> snapshot(const QString &root)
{
    std::map<std::string, std::string> entries{{".", describe(root)}};
    QDirIterator below(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
    while (below.hasNext()) {
        const QString path = below.next();
        entries.emplace(QDir(root).relativeFilePath(path).toStdString(), describe(path));
    }
    return entries;
}

class JourneyRefusalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testApplication();
        ASSERT_TRUE(root_.isValid());
        // What a user has: preferences as another program formatted them, readable by others, a
        // data folder, and in the shared temporary folder a link at the journey's fixed name.
        makeFile("config/Corvanel/preferences.json", "{\n    \"ai.corvanel.onboarded\": true\n}\n", 0644);
        makeFile("data/Corvanel/logs/dictation.log", "earlier\n", 0644);
        makeFile("journey.json", "[]", 0644);
        ASSERT_TRUE(QDir().mkpath(path("home")) && QDir().mkpath(path("cache")) && QDir().mkpath(path("runtime")) &&
                    QDir().mkpath(path("tmp/elsewhere")));
        // The session's runtime folder is its user's alone, as the desktop makes it (Qt would
        // otherwise make one of its own in the temporary folder).
        ASSERT_EQ(::chmod(QFile::encodeName(path("runtime")).constData(), 0700), 0);
        ASSERT_TRUE(QFile::link(path("tmp/elsewhere"), path("tmp/ravlo-journey-without-home")));
    }

    QString path(const QString &below) const { return root_.filePath(below); }

    void makeFile(const QString &below, const QByteArray &bytes, mode_t mode) const
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path(below)).absolutePath()));
        QFile file(path(below));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
        file.close();
        ASSERT_EQ(::chmod(QFile::encodeName(path(below)).constData(), mode), 0);
    }

    // The environment of a user's terminal, all of whose folders are the test's; the platform
    // needs no display, so that a copy that went on past its refusal would start.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "RAVLO_HOME"})
            environment.remove(QLatin1String(name));
        const std::pair<const char *, const char *> folders[]{{"HOME", "home"},
                                                              {"XDG_DATA_HOME", "data"},
                                                              {"XDG_CONFIG_HOME", "config"},
                                                              {"XDG_CACHE_HOME", "cache"},
                                                              {"XDG_RUNTIME_DIR", "runtime"},
                                                              {"TMPDIR", "tmp"}};
        for (const auto &[name, below] : folders)
            environment.insert(QLatin1String(name), path(QLatin1String(below)));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return environment;
    }

    QTemporaryDir root_;
};

TEST_F(JourneyRefusalTest, AJourneyWithoutAHomeEndsWithStatusTwoAndTouchesNoFile)
{
    const QString journey = path("journey.json");
    const struct {
        const char *name;
        QStringList arguments;
        std::optional<QString> ravloHome;
    } cases[]{
        {"no home at all", {"--rv-journey", journey}, std::nullopt},
        {"an empty --rv-home and an empty RAVLO_HOME", {"--rv-journey", journey, "--rv-home", ""}, QString()},
        {"a home that is Qt's own option",
         {"--rv-journey", journey, "--rv-home", "-platform", "offscreen"},
         std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::map<std::string, std::string> before = snapshot(root_.path());
        QProcessEnvironment environment = this->environment();
        if (c.ravloHome)
            environment.insert(QStringLiteral("RAVLO_HOME"), *c.ravloHome);
        QProcess application;
        application.setProcessEnvironment(environment);
        application.start(QStringLiteral(RAVLO_APPLICATION), c.arguments);
        ASSERT_TRUE(waitUntil([&] { return application.state() == QProcess::NotRunning; }, kProcessWait));

        EXPECT_EQ(application.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(application.exitCode(), 2);
        EXPECT_EQ(application.readAllStandardError().toStdString(), JourneyMode::kRefusal);
        EXPECT_EQ(application.readAllStandardOutput().toStdString(), "");
        EXPECT_EQ(snapshot(root_.path()), before);
    }
}

} // namespace
} // namespace ravlo
