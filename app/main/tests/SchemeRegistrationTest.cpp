// The registration of the scheme "ravlo" for the user, in temporary XDG folders: the desktop
// entry written only when no entry declares the scheme, the default added to mimeapps.list
// without touching its other lines, and the rules each of those decisions reads.

#include "main/SchemeRegistration.h"

#include "testing/TestApplication.h"
#include "testing/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace ravlo {
namespace {

// Sets the XDG variables while it lives (null: unset), restoring them afterwards.
class XdgVariables {
public:
    // Null and the empty string differ here: null removes the variable, while an empty string
    // leaves it set with no content. The XDG rules test needs both states. The arguments follow
    // the order of kNames, because both are read with the same index.
    XdgVariables(const char *dataHome, const char *dataDirs, const char *configHome)
    {
        const char *values[] = {dataHome, dataDirs, configHome};
        for (int i = 0; i < 3; ++i) {
            // Whether the variable was set is kept apart from its value, since qgetenv gives an
            // empty array both for an unset variable and for one set to nothing. From saved_ alone
            // the destructor could not tell which of the two to restore.
            had_[i] = qEnvironmentVariableIsSet(kNames[i]);
            saved_[i] = qgetenv(kNames[i]);
            if (values[i])
                qputenv(kNames[i], values[i]);
            else
                qunsetenv(kNames[i]);
        }
    }
    ~XdgVariables()
    {
        for (int i = 0; i < 3; ++i) {
            if (had_[i])
                qputenv(kNames[i], saved_[i]);
            else
                qunsetenv(kNames[i]);
        }
    }
    // A copy would run the restoring destructor a second time, perhaps after other code had set
    // the variables anew.
    XdgVariables(const XdgVariables &) = delete;
    XdgVariables &operator=(const XdgVariables &) = delete;

private:
    static constexpr const char *kNames[] = {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME"};
    bool had_[3] = {};
    QByteArray saved_[3];
};

// A file that cannot be opened reads as empty, so a missing file shows up in the tests as a
// mismatch with the expected bytes.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent folders and replaces whatever the file held. The bytes are flushed when the
// QFile closes at the end of the function, so a caller may read or run the file right after. A
// failed ASSERT leaves only this helper: the test is marked as failed, but the caller goes on.
void writeAll(const QString &path, const QByteArray &bytes)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The value of `key` in the group `group` of a desktop entry; none when absent.
std::optional<QByteArray> valueIn(const QByteArray &entry, const QByteArray &group, const QByteArray &key)
{
    // Empty until the first header, so a key that stands before any group matches nothing. The '='
    // belongs to the match: "Exec" finds "Exec=r %u" and gives "r %u", but finds neither
    // "TryExec=r" nor "Exec[de]=r". The first match in the group wins.
    QByteArray current;
    for (const QByteArray &line : entry.split('\n')) {
        if (line.startsWith('['))
            current = line;
        else if (current == '[' + group + ']' && line.startsWith(key + '='))
            return line.mid(key.size() + 1);
    }
    return std::nullopt;
}

// The type has to match as a whole list item, with blanks around the key and the items ignored. A
// longer or shorter type, a hidden entry, a comment, a translated key and a key in an action's
// group do not count.
TEST(SchemeRegistrationTest, AnEntryDeclaresTheSchemeInTheMimeTypeOfItsMainGroup)
{
    struct Case {
        const char *entry;
        bool declares;
    };
    const std::vector<Case> cases{
        {"[Desktop Entry]\nType=Application\nMimeType=x-scheme-handler/ravlo;\n", true},
        {"[Desktop Entry]\nMimeType=text/plain;x-scheme-handler/ravlo\n", true},
        {"[Desktop Entry]\nMimeType = text/plain; x-scheme-handler/ravlo ;\n", true},
        {"[Desktop Entry]\n  MimeType=x-scheme-handler/ravlo;\n", true},
        {"[Desktop Entry]\nMimeType=x-scheme-handler/ravlox;x-scheme-handler/rav\n", false},
        {"[Desktop Entry]\nMimeType=x-scheme-handler/ravlo;\nHidden=true\n", false},
        {"[Desktop Entry]\nName=x\n[Desktop Action a]\nMimeType=x-scheme-handler/ravlo;\n", false},
        {"[Desktop Entry]\n#MimeType=x-scheme-handler/ravlo;\n", false},
        {"[Desktop Entry]\nMimeType[de]=x-scheme-handler/ravlo;\n", false},
        {"", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(SchemeRegistration::declaresScheme(c.entry), c.declares);
    }
}

// withDefault works on bytes alone, so the placement is checked here without a file. The line goes
// after the last non-blank line of the first [Default Applications] group, which keeps the blank
// line before the next group in place. With no such group, one is appended after a separating
// blank line, or without it when the input is empty. A last line without a line end gets one.
TEST(SchemeRegistrationTest, TheDefaultGoesIntoTheDefaultApplicationsGroupAndNothingElseChanges)
{
    struct Case {
        const char *before;
        const char *after;
    };
    const std::vector<Case> cases{
        {"", "[Default Applications]\nx-scheme-handler/ravlo=ravlo.desktop\n"},
        {"[Added Associations]\nx-scheme-handler/ravlo=other.desktop;\n",
         "[Added Associations]\nx-scheme-handler/ravlo=other.desktop;\n\n"
         "[Default Applications]\nx-scheme-handler/ravlo=ravlo.desktop\n"},
        {"# mine\n[Default Applications]\ntext/plain=mousepad.desktop\n\n[Removed Associations]\na/b=c.desktop",
         "# mine\n[Default Applications]\ntext/plain=mousepad.desktop\nx-scheme-handler/ravlo=ravlo.desktop\n\n"
         "[Removed Associations]\na/b=c.desktop\n"},
        {"[Default Applications]\n[Default Applications]\nx=y\n",
         "[Default Applications]\nx-scheme-handler/ravlo=ravlo.desktop\n[Default Applications]\nx=y\n"},
        // A file whose lines end in CR LF gets lines that end so too.
        {"[Default Applications]\r\nx=y\r\n",
         "[Default Applications]\r\nx=y\r\nx-scheme-handler/ravlo=ravlo.desktop\r\n"},
        {"[Added Associations]\r\na/b=c.desktop;\r\n",
         "[Added Associations]\r\na/b=c.desktop;\r\n\r\n"
         "[Default Applications]\r\nx-scheme-handler/ravlo=ravlo.desktop\r\n"},
        {"# mine\r\n[Default Applications]\r\ntext/plain=mousepad.desktop\r\n\r\n[Removed Associations]\r\na/b=c",
         "# mine\r\n[Default Applications]\r\ntext/plain=mousepad.desktop\r\nx-scheme-handler/ravlo=ravlo.desktop\r\n"
         "\r\n[Removed Associations]\r\na/b=c\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.before);
        EXPECT_EQ(SchemeRegistration::withDefault(c.before).toStdString(), std::string(c.after));
    }
    // A default of the user's own, for us or another handler, is kept as it is.
    for (const char *kept : {"[Default Applications]\nx-scheme-handler/ravlo=other.desktop\n",
                             "[Default Applications]\na=b\nx-scheme-handler/ravlo = ravlo.desktop;other.desktop;",
                             "[Default Applications]\n[Added Associations]\n[Default Applications]\n"
                             "x-scheme-handler/ravlo=ravlo.desktop\n"}) {
        SCOPED_TRACE(kept);
        // The comparison is byte for byte: the second text has no final line end and must not gain
        // one. In the third, the default stands in the second of two [Default Applications]
        // groups, so every such group has to be searched before a line is added to the first.
        EXPECT_EQ(SchemeRegistration::withDefault(kept), QByteArray(kept));
    }
}

// Writes a stand-in for the application at `path` that records the arguments it was started
// with (its own path first, one a line) in "argv" beside itself.
void writeArgumentRecorder(const QString &path)
{
    writeAll(path, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"${0%/*}/argv.new\" && mv \"${0%/*}/argv.new\" "
                   "\"${0%/*}/argv\"\n");
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// The packaged entry, each Exec starting the executable by its path, quoted by the
// desktop-entry rules: the desktop's validator accepts it, and GLib's launcher starts the
// executable with the address, whatever characters its path holds.
TEST(SchemeRegistrationTest, TheWrittenEntryStartsTheRunningExecutableWithTheAddress)
{
    testApplication();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The expected Exec lines hold this path without escapes, so the temporary folder's own path
    // must have no character that the quoting rules change.
    const QByteArray root = folder.path().toUtf8();
    // GLib looks for the program before it reads "%%" as '%': such a path goes through the shell.
    const QByteArray shell = R"(/bin/sh -c "exec \\"\\$0\\" \\"\\$@\\"" )";
    struct Case {
        const char *name;
        const char *path; // below the folder
        QByteArray program;
    };
    // Two layers of escaping meet in Exec. The quoting rule puts a backslash before a quote, '$',
    // '`' or backslash, and the rule for string values then doubles each backslash: a quote in the
    // path is written as \\" and one backslash as four. A '%' becomes "%%". In the shell form, sh
    // receives exec "$0" "$@", where $0 is the path that follows and $@ the address, so neither is
    // parsed as shell code.
    const std::vector<Case> cases{
        {"plain", "/apps/ravlo", '"' + root + "/apps/ravlo\""},
        {"a space and a quote", "/my apps/\"RAVLO\"/ravlo", '"' + root + R"(/my apps/\\"RAVLO\\"/ravlo")"},
        {"a percent sign, a space and a quote", "/my apps/100% \"RAVLO\"/ravlo",
         shell + '"' + root + R"(/my apps/100%% \\"RAVLO\\"/ravlo")"},
        {"every character the quotes reserve", "/5% $HOME `id` back\\slash/ravlo",
         shell + '"' + root + R"(/5%% \\$HOME \\`id\\` back\\\\slash/ravlo")"},
    };
    // "%20", '&' and "$HOME" would come out changed if a step on the way decoded the address,
    // split it or expanded it in a shell.
    const QString address = QStringLiteral("ravlo://auth/callback?code=a%20b&state=$HOME");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString executable = folder.path() + QString::fromUtf8(c.path);
        const QByteArray entry = SchemeRegistration::entryFor(executable);
        // A missing Exec reads as "(none)", which fails the comparison with a readable message.
        const auto exec = [&](const QByteArray &group) {
            return valueIn(entry, group, "Exec").value_or("(none)").toStdString();
        };
        // The %u stands outside the quotes, as the desktop-entry rules do not allow field codes
        // inside a quoted argument.
        EXPECT_EQ(exec("Desktop Entry"), (c.program + " %u").toStdString());
        EXPECT_EQ(valueIn(entry, "Desktop Entry", "MimeType"), QByteArray("x-scheme-handler/ravlo;"));
        EXPECT_EQ(valueIn(entry, "Desktop Entry", "Name"), QByteArray("RAVLO"));
        // An action is started without an address, so its Exec ends in the --open option and has
        // no %u.
        for (const QByteArray action : {"settings", "history", "learned"})
            EXPECT_EQ(exec("Desktop Action " + action), (c.program + " --open=" + action).toStdString());
        EXPECT_TRUE(SchemeRegistration::declaresScheme(entry));

        const QString path = folder.filePath(QStringLiteral("ravlo.desktop"));
        writeAll(path, entry);
        QProcess validate;
        validate.start(QStringLiteral(RAVLO_DESKTOP_FILE_VALIDATE), {path});
        // waitForFinished is also false when the program could not be started, so this covers a
        // missing tool as well as one that takes longer than two minutes.
        ASSERT_TRUE(validate.waitForFinished(120000)) << "desktop-file-validate did not run";
        EXPECT_EQ(validate.exitCode(), 0)
            << validate.readAllStandardOutput().toStdString() << validate.readAllStandardError().toStdString();

        writeArgumentRecorder(executable);
        // Each case has a folder of its own, so an "argv" left by an earlier case cannot satisfy
        // the wait below.
        const QString recorded = QFileInfo(executable).path() + QStringLiteral("/argv");
        QProcess launch;
        launch.start(QStringLiteral(RAVLO_GIO), {QStringLiteral("launch"), path, address});
        ASSERT_TRUE(launch.waitForFinished(120000)) << "gio did not run";
        ASSERT_EQ(launch.exitCode(), 0) << launch.readAllStandardError().toStdString();
        // gio may return before the program it launched has written anything, so the test waits
        // for the file itself.
        ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(recorded); }, std::chrono::seconds(60)))
            << "the entry did not start the executable";
        // The whole record is compared: the executable's path as $0, then the address unchanged as
        // the single argument.
        EXPECT_EQ(readAll(recorded).toStdString(), (executable + u'\n' + address + u'\n').toStdString());
    }
}

// Gives each test a fresh temporary root with its own data, system and configuration folders, so
// that registerIn never touches the user's real ones. The folders are only named here, not
// created: a test starts with none of them on disk, and registerIn has to make those it writes to.
class SchemeFoldersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testApplication();
        ASSERT_TRUE(root_.isValid());
        folders_.dataHome = root_.filePath(QStringLiteral("data"));
        folders_.dataDirs = {root_.filePath(QStringLiteral("system1")), root_.filePath(QStringLiteral("system2"))};
        folders_.configHome = root_.filePath(QStringLiteral("config"));
    }

    QString entryPath() const { return folders_.dataHome + QStringLiteral("/applications/ravlo.desktop"); }
    QString mimeappsPath() const { return folders_.configHome + QStringLiteral("/mimeapps.list"); }

    QTemporaryDir root_;
    SchemeRegistration::Folders folders_;
    // Nothing starts this program, so it need not exist; its path only ends up in the text of the
    // entry.
    const QString executable_ = QStringLiteral("/opt/ravlo/ravlo");
};

TEST_F(SchemeFoldersTest, RegistersOnceInFoldersWhereNothingOpensTheScheme)
{
    const SchemeRegistration::Outcome first = SchemeRegistration::registerIn(folders_, executable_);
    EXPECT_TRUE(first.wroteEntry);
    EXPECT_TRUE(first.wroteDefault);
    EXPECT_TRUE(first.problems.isEmpty()) << first.problems.join(u'\n').toStdString();
    EXPECT_EQ(readAll(entryPath()), SchemeRegistration::entryFor(executable_));
    EXPECT_EQ(readAll(mimeappsPath()), "[Default Applications]\nx-scheme-handler/ravlo=ravlo.desktop\n");

    // The next start finds both in place and writes nothing.
    const QDateTime written = QFileInfo(entryPath()).lastModified();
    // A different executable is passed on purpose: were the entry written again, it would name
    // "/elsewhere" and the comparison with the first one would fail.
    const SchemeRegistration::Outcome second = SchemeRegistration::registerIn(folders_, QStringLiteral("/elsewhere"));
    EXPECT_FALSE(second.wroteEntry);
    EXPECT_FALSE(second.wroteDefault);
    EXPECT_EQ(readAll(entryPath()), SchemeRegistration::entryFor(executable_));
    EXPECT_EQ(QFileInfo(entryPath()).lastModified(), written);
}

// An entry anywhere in the data folders (a package's, in a subfolder too) opens the scheme
// already: only the missing default is added.
TEST_F(SchemeFoldersTest, AnEntryThatDeclaresTheSchemeAlreadyIsLeftToItsOwner)
{
    const QByteArray declaring =
        "[Desktop Entry]\nType=Application\nName=R\nExec=r %u\nMimeType=x-scheme-handler/ravlo;\n";
    // The places differ in folder, depth and file name, as an entry counts by its content and not
    // by being called ravlo.desktop.
    const std::vector<QString> places{
        folders_.dataDirs[1] + QStringLiteral("/applications/ravlo.desktop"),
        folders_.dataDirs[0] + QStringLiteral("/applications/vendor/other.desktop"),
        folders_.dataHome + QStringLiteral("/applications/mine.desktop"),
    };
    for (const QString &place : places) {
        SCOPED_TRACE(place.toStdString());
        writeAll(place, declaring);
        // Written anew in each round, because the round before left its default in the file and
        // wroteDefault would then be false.
        writeAll(mimeappsPath(), "[Default Applications]\ntext/plain=a.desktop\n");
        const SchemeRegistration::Outcome outcome = SchemeRegistration::registerIn(folders_, executable_);
        EXPECT_FALSE(outcome.wroteEntry);
        EXPECT_TRUE(outcome.wroteDefault);
        EXPECT_FALSE(QFileInfo::exists(entryPath()));
        EXPECT_EQ(readAll(mimeappsPath()),
                  "[Default Applications]\ntext/plain=a.desktop\nx-scheme-handler/ravlo=ravlo.desktop\n");
        // Removed so that the next round, and the check after the loop, do not find this entry.
        ASSERT_TRUE(QFile::remove(place));
    }
    // An entry that lists other types only does not count.
    writeAll(folders_.dataDirs[0] + QStringLiteral("/applications/editor.desktop"),
             "[Desktop Entry]\nType=Application\nName=E\nExec=e %U\nMimeType=text/plain;\n");
    // Only wroteEntry is checked, since mimeapps.list still holds the default from the last round.
    EXPECT_TRUE(SchemeRegistration::registerIn(folders_, executable_).wroteEntry);
}

// The file on disk keeps its line ends: LF, or CR LF for a file written on another system.
TEST_F(SchemeFoldersTest, TheDefaultIsWrittenWithTheLineEndsOfTheFile)
{
    struct Case {
        const char *name;
        QByteArray before;
        QByteArray after;
    };
    const std::vector<Case> cases{
        {"LF", "[Default Applications]\ntext/plain=a.desktop\n\n[Added Associations]\na/b=c.desktop;\n",
         "[Default Applications]\ntext/plain=a.desktop\nx-scheme-handler/ravlo=ravlo.desktop\n\n"
         "[Added Associations]\na/b=c.desktop;\n"},
        {"CR LF", "[Default Applications]\r\ntext/plain=a.desktop\r\n\r\n[Added Associations]\r\na/b=c.desktop;\r\n",
         "[Default Applications]\r\ntext/plain=a.desktop\r\nx-scheme-handler/ravlo=ravlo.desktop\r\n\r\n"
         "[Added Associations]\r\na/b=c.desktop;\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeAll(mimeappsPath(), c.before);
        // The entry written in the first round stays for the second, so only the default is
        // checked here.
        EXPECT_TRUE(SchemeRegistration::registerIn(folders_, executable_).wroteDefault);
        EXPECT_EQ(readAll(mimeappsPath()).toStdString(), c.after.toStdString());
    }
}

TEST_F(SchemeFoldersTest, WhatCannotBeWrittenIsReported)
{
    // A file where the applications folder should be, and a folder where mimeapps.list should be.
    writeAll(folders_.dataHome + QStringLiteral("/applications"), "not a folder");
    // mkpath makes a folder named mimeapps.list. Such a clash of kinds stops the write even for a
    // user whom file permissions would not stop.
    ASSERT_TRUE(QDir().mkpath(mimeappsPath()));
    const SchemeRegistration::Outcome outcome = SchemeRegistration::registerIn(folders_, executable_);
    EXPECT_FALSE(outcome.wroteEntry);
    EXPECT_FALSE(outcome.wroteDefault);
    // One problem for each target: the failure to write the entry must not keep the default from
    // being tried and reported too.
    EXPECT_EQ(outcome.problems.size(), 2) << outcome.problems.join(u'\n').toStdString();
}

// The folders come from the XDG variables, each ignored when empty or not an absolute path.
TEST_F(SchemeFoldersTest, TheFoldersFollowTheXdgRules)
{
    struct Case {
        const char *dataHome;
        const char *dataDirs;
        const char *configHome;
        SchemeRegistration::Folders folders;
    };
    const QString home = QDir::homePath();
    // The last case shows the filter at work: "rel:/s2::" splits into "rel", "/s2" and two empty
    // parts, of which only "/s2" stays. The standard system folders step in only when no usable
    // part is left, as in the two cases before it.
    const std::vector<Case> cases{
        {"/d", "/s1:/s2", "/c", {"/d", {"/s1", "/s2"}, "/c"}},
        {nullptr, nullptr, nullptr, {home + "/.local/share", {"/usr/local/share", "/usr/share"}, home + "/.config"}},
        {"", "", "", {home + "/.local/share", {"/usr/local/share", "/usr/share"}, home + "/.config"}},
        {"relative", "rel:/s2::", "c", {home + "/.local/share", {"/s2"}, home + "/.config"}},
    };
    for (const Case &c : cases) {
        // The variables are changed only while currentFolders runs. They are restored when the
        // lambda returns, before anything is compared.
        const SchemeRegistration::Folders folders = [&] {
            const XdgVariables variables(c.dataHome, c.dataDirs, c.configHome);
            return SchemeRegistration::currentFolders();
        }();
        SCOPED_TRACE(c.dataHome ? c.dataHome : "unset");
        EXPECT_EQ(folders.dataHome, c.folders.dataHome);
        EXPECT_EQ(folders.dataDirs, c.folders.dataDirs);
        EXPECT_EQ(folders.configHome, c.folders.configHome);
    }
}

// The start: the running executable, in the folders of the environment, on the work pool.
TEST_F(SchemeFoldersTest, TheStartRegistersTheRunningExecutable)
{
    // The environment is restored as soon as start returns, while the work may still be running on
    // the pool. The test therefore passes only if start reads the folders before it returns, not
    // later in the job.
    const QFuture<SchemeRegistration::Outcome> started = [&] {
        const QByteArray dataDirs = folders_.dataDirs.join(u':').toUtf8();
        const XdgVariables variables(folders_.dataHome.toUtf8().constData(), dataDirs.constData(),
                                     folders_.configHome.toUtf8().constData());
        return SchemeRegistration::start();
    }();
    // result() would block without limit on a job that hangs; waiting for isFinished first turns
    // that into a failure after 60 seconds.
    ASSERT_TRUE(waitUntil([&] { return started.isFinished(); }, std::chrono::seconds(60)));
    EXPECT_TRUE(started.result().wroteEntry);
    EXPECT_TRUE(started.result().wroteDefault);
    // The running executable is the test program itself, so its path is the one expected in the
    // entry.
    EXPECT_EQ(readAll(entryPath()), SchemeRegistration::entryFor(QCoreApplication::applicationFilePath()));
}

} // namespace
} // namespace ravlo
