// The login item's rules on files of a temporary folder: where the entry lives, when an entry
// starts the application, the entry we write (the program quoted as one Exec argument), and
// turning it on and off.
#include <settings/panes/general/LoginItem.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ravlo::settings {
namespace {

// Sets XDG_CONFIG_HOME for one scope and puts the old value back.
class ConfigHome {
public:
    // Whether the variable was set is kept apart from its value, since qgetenv() returns an empty
    // array both for an unset variable and for an empty one. Both are read before the body
    // overwrites the variable.
    explicit ConfigHome(const QByteArray &value)
        : had_(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")), saved_(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("XDG_CONFIG_HOME", value);
    }
    ~ConfigHome()
    {
        // Setting an empty value instead would leave behind a variable that was not there before.
        if (had_)
            qputenv("XDG_CONFIG_HOME", saved_);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }

private:
    bool had_;
    QByteArray saved_;
};

TEST(GeneralLoginItemTest, TheEntryLivesInTheAutostartFolderOfTheConfigHome)
{
    {
        // The inner block ends this override before the next one begins, so the second object
        // saves the original value and not this one.
        const ConfigHome home("/tmp/somebody/config");
        EXPECT_EQ(LoginItem::entryPath(), QStringLiteral("/tmp/somebody/config/autostart/ravlo.desktop"));
    }
    // A relative value is ignored, as the XDG rules ask.
    const ConfigHome home("relative/config");
    EXPECT_EQ(LoginItem::entryPath(), QDir::homePath() + QStringLiteral("/.config/autostart/ravlo.desktop"));
}

TEST(GeneralLoginItemTest, AnEntryStartsTheApplicationUnlessItsMainGroupHidesOrDisablesIt)
{
    // Only a key that switches the entry off counts. A missing Exec or an empty text still reads
    // as enabled, and "Hidden[de]" is a different key from "Hidden".
    const struct {
        const char *name;
        const char *entry;
        bool enabled;
    } cases[] = {
        {"plain", "[Desktop Entry]\nType=Application\nExec=ravlo\n", true},
        {"hidden", "[Desktop Entry]\nExec=ravlo\nHidden=true\n", false},
        {"hidden, spaced", "[Desktop Entry]\nHidden = true\n", false},
        {"not hidden", "[Desktop Entry]\nHidden=false\n", true},
        {"disabled for GNOME", "[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", false},
        {"enabled for GNOME", "[Desktop Entry]\nX-GNOME-Autostart-enabled=true\n", true},
        {"hidden in another group", "[Desktop Entry]\nExec=ravlo\n[Desktop Action quit]\nHidden=true\n", true},
        {"a comment", "[Desktop Entry]\n# Hidden=true\n", true},
        {"a localised key", "[Desktop Entry]\nHidden[de]=true\n", true},
        {"empty", "", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LoginItem::isEnabledIn(QByteArray(c.entry)), c.enabled) << c.name;
}

TEST(GeneralLoginItemTest, TheProgramIsQuotedAsOneExecArgument)
{
    // Two layers of escaping add up. Quoting the argument puts a backslash before a quote, a
    // backtick, a dollar sign or a backslash, and the file's string format then doubles every
    // backslash: "$" becomes "\\$", and one backslash becomes two, then four. A line feed or tab
    // needs only the second layer, so it gets one backslash. "%" is doubled because it starts a
    // field code in Exec.
    const struct {
        const char *program;
        const char *exec;
    } cases[] = {
        {"/usr/lib/ravlo/ravlo", R"("/usr/lib/ravlo/ravlo")"},
        {"/home/me/My Apps/ravlo", R"("/home/me/My Apps/ravlo")"},
        {"/opt/a\"b", R"("/opt/a\\"b")"},
        {"/opt/$HOME`x`", R"("/opt/\\$HOME\\`x\\`")"},
        {"/opt/back\\slash", R"("/opt/back\\\\slash")"},
        {"/opt/100%/ravlo", R"("/opt/100%%/ravlo")"},
        {"/opt/line\nfeed\ttab", R"("/opt/line\nfeed\ttab")"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LoginItem::execValue(QString::fromUtf8(c.program)), QString::fromUtf8(c.exec)) << c.program;
}

TEST(GeneralLoginItemTest, OnWritesTheEntryAndOffRemovesIt)
{
    const QTemporaryDir folder;
    // Neither "config" nor "autostart" exists yet, so turning the item on has to create the
    // folders too.
    const QString path = folder.filePath("config/autostart/ravlo.desktop");
    EXPECT_FALSE(LoginItem::isEnabledAt(path));
    // setAt() returns an error or nothing, so std::nullopt means success. Turning off what is
    // already off counts as success.
    EXPECT_EQ(LoginItem::setAt(path, false, QStringLiteral("/opt/ravlo")), std::nullopt) << "nothing to remove";

    ASSERT_EQ(LoginItem::setAt(path, true, QStringLiteral("/opt/My Apps/ravlo")), std::nullopt);
    QFile entry(path);
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_EQ(entry.readAll(), QByteArray("[Desktop Entry]\n"
                                          "Type=Application\n"
                                          "Name=RAVLO\n"
                                          "Exec=\"/opt/My Apps/ravlo\"\n"
                                          "Terminal=false\n"));
    entry.close();
    EXPECT_TRUE(LoginItem::isEnabledAt(path));

    // An entry the desktop's own settings switched off is replaced by ours.
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nExec=ravlo\nHidden=true\n");
    entry.close();
    EXPECT_FALSE(LoginItem::isEnabledAt(path));
    // On a file that exists, turning on must do more than see that it is there: the Hidden key has
    // to go.
    ASSERT_EQ(LoginItem::setAt(path, true, QStringLiteral("/opt/ravlo")), std::nullopt);
    EXPECT_TRUE(LoginItem::isEnabledAt(path));

    ASSERT_EQ(LoginItem::setAt(path, false, QStringLiteral("/opt/ravlo")), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(LoginItem::isEnabledAt(path));

    // A folder in the entry's place is neither an entry nor removable as one.
    ASSERT_TRUE(QDir().mkpath(path));
    EXPECT_FALSE(LoginItem::isEnabledAt(path));
    // Both directions must report an error here, unlike turning off when nothing is there.
    EXPECT_NE(LoginItem::setAt(path, true, QStringLiteral("/opt/ravlo")), std::nullopt);
    EXPECT_NE(LoginItem::setAt(path, false, QStringLiteral("/opt/ravlo")), std::nullopt);
}

} // namespace
} // namespace ravlo::settings
