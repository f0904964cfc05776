/*
 * Checks how icons of applications are looked up through desktop entries and how an AppIcon draws
 * the result. The fixture points the XDG variables at a temporary folder, tests write their
 * entries there before asking AppIcons, and colorOf() turns the answer into a colour that tells
 * which entry won. AppIcons keeps state for the whole process, so the fixture resets it around
 * each test. The parser is tested on bytes alone, the drawing on rendered pixels.
 */
#include <ui/testing/Pointer.h>
#include <ui/testing/Probes.h>

#include <ui/testing/UiTest.h>
#include <ui/tokens/Palette.h>
#include <ui/widgets/cards/AppIcon.h>
#include <ui/widgets/cards/AppIcons.h>
#include <ui/widgets/cards/DesktopEntries.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace ravlo::ui {
namespace {

// A desktop made of temporary folders: XDG_DATA_HOME and two XDG_DATA_DIRS, a red and a blue
// icon file, and a cache of icons emptied before and after each test.
class AppIconsTest : public testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        ASSERT_TRUE(root_.isValid());
        // Kept for TearDown(), because the environment belongs to the process and would carry over
        // into later tests.
        saved_ = {qgetenv("XDG_DATA_HOME"), qgetenv("XDG_DATA_DIRS")};
        qputenv("XDG_DATA_HOME", path("home").toUtf8());
        // The order matters: "first" comes before "second", and the tests of hidden entries rely
        // on it.
        qputenv("XDG_DATA_DIRS", (path("first") + ':' + path("second")).toUtf8());
        red_ = iconFile("red.png", QColor(255, 0, 0));
        blue_ = iconFile("blue.png", QColor(0, 0, 255));
        // Comes after the variables are set, so that nothing remembered from other folders answers
        // the lookups of this test.
        AppIcons::resetForTesting();
    }

    void TearDown() override
    {
        AppIcons::resetForTesting();
        qputenv("XDG_DATA_HOME", saved_.first);
        qputenv("XDG_DATA_DIRS", saved_.second);
        UiTest::TearDown();
    }

    QString path(const QString &relative) const { return root_.filePath(relative); }

    QString iconFile(const QString &name, const QColor &color) const
    {
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(color);
        const QString file = path(name);
        // EXPECT and not ASSERT, which can only be used in functions returning void.
        EXPECT_TRUE(image.save(file));
        return file;
    }

    // Writes <data folder>/applications/<relative> with the given keys.
    void entry(const QString &dataFolder, const QString &relative, const QString &keys) const
    {
        const QString file = path(dataFolder + QStringLiteral("/applications/") + relative);
        // The relative name may hold a subfolder, as in "kde/bluer.desktop", which has to exist
        // before the file can be opened.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        // The file is flushed and closed when `out` goes out of scope, so the entry is complete
        // once this function returns.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("[Desktop Entry]\nType=Application\nExec=true\n" + keys.toUtf8() + "\n");
    }

    // The colour an icon draws in its middle, or none for a null icon.
    static std::optional<QColor> colorOf(const QIcon &icon)
    {
        if (icon.isNull())
            return std::nullopt;
        // The icon files are 16 by 16 and of one colour, so the middle pixel at that size is
        // exactly the colour of the file.
        return icon.pixmap(16, 16).toImage().pixelColor(8, 8);
    }

    QTemporaryDir root_;
    std::pair<QByteArray, QByteArray> saved_;
    QString red_;
    QString blue_;
};

// The same colours that SetUp() fills the icon files with, so a result can be compared exactly.
const QColor kRed(255, 0, 0), kBlue(0, 0, 255);

TEST_F(AppIconsTest, FindsAnApplicationByEntryIdNameOrWindowClass)
{
    // Both entries are written before the first lookup, since a miss would be remembered. The red
    // one can be found by three different texts: its file name, its Name and its window class.
    entry("first", "org.example.Redder.desktop", QStringLiteral("Name=Redder\nStartupWMClass=RedWindow\nIcon=") + red_);
    entry("second", "kde/bluer.desktop", QStringLiteral("Name=Bluer\nIcon=") + blue_);
    struct Row {
        std::optional<QString> name;
        std::optional<QString> id;
        std::optional<QColor> color;
    };
    // The identifier works with or without ".desktop", and names and window classes match in any
    // case. An unknown identifier falls back to the name, while an empty or absent text finds
    // nothing.
    const Row rows[] = {
        {std::nullopt, QStringLiteral("org.example.Redder"), kRed},
        {std::nullopt, QStringLiteral("org.example.Redder.desktop"), kRed},
        {QStringLiteral("rEDDER"), std::nullopt, kRed},
        {QStringLiteral("redwindow"), std::nullopt, kRed},
        {std::nullopt, QStringLiteral("kde-bluer"), kBlue}, // a subfolder's entry, "-" for "/"
        {QStringLiteral("Bluer"), QStringLiteral("unknown.id"), kBlue},
        {QStringLiteral("Nobody"), std::nullopt, std::nullopt},
        {QStringLiteral(""), std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE((row.id.value_or("-") + " | " + row.name.value_or("-")).toStdString());
        EXPECT_EQ(colorOf(AppIcons::icon(row.name, row.id)), row.color);
    }
}

TEST_F(AppIconsTest, TheIdWinsAndComesFirstInTheKey)
{
    entry("first", "alpha.desktop", QStringLiteral("Name=Alpha\nIcon=") + red_);
    entry("first", "beta.desktop", QStringLiteral("Name=Beta\nIcon=") + blue_);
    // Identifier "alpha" with the name of the other application, then the two swapped: two
    // keys, each answered by its identifier.
    EXPECT_EQ(colorOf(AppIcons::icon(QStringLiteral("beta"), QStringLiteral("alpha"))), kRed);
    // If the key ignored which text is the identifier, this lookup would share the key of the one
    // above and get its red icon.
    EXPECT_EQ(colorOf(AppIcons::icon(QStringLiteral("alpha"), QStringLiteral("beta"))), kBlue);
}

// The folders are searched as home, first, second. "shared" is in home and second, so blue from
// home wins. "gone" is hidden in first, which suppresses both its own blue icon and the red one in
// second, by identifier as well as by name.
TEST_F(AppIconsTest, EarlierFoldersHideLaterOnesAndHiddenEntriesHideThemToo)
{
    entry("home", "shared.desktop", QStringLiteral("Name=Shared\nIcon=") + blue_);
    entry("second", "shared.desktop", QStringLiteral("Name=Shared\nIcon=") + red_);
    entry("first", "gone.desktop", QStringLiteral("Name=Gone\nHidden=true\nIcon=") + blue_);
    entry("second", "gone.desktop", QStringLiteral("Name=Gone\nIcon=") + red_);
    EXPECT_EQ(colorOf(AppIcons::icon(std::nullopt, QStringLiteral("shared"))), kBlue);
    EXPECT_EQ(colorOf(AppIcons::icon(QStringLiteral("Shared"), std::nullopt)), kBlue);
    EXPECT_EQ(colorOf(AppIcons::icon(std::nullopt, QStringLiteral("gone"))), std::nullopt);
    EXPECT_EQ(colorOf(AppIcons::icon(QStringLiteral("Gone"), std::nullopt)), std::nullopt);
}

TEST_F(AppIconsTest, AFailedLookupIsRememberedForTheProcess)
{
    EXPECT_TRUE(AppIcons::icon(QStringLiteral("Latecomer"), std::nullopt).isNull());
    entry("first", "latecomer.desktop", QStringLiteral("Name=Latecomer\nIcon=") + red_);
    // The entry exists by now, but the miss from before it was written still answers.
    EXPECT_TRUE(AppIcons::icon(QStringLiteral("Latecomer"), std::nullopt).isNull());
    AppIcons::resetForTesting(); // as a new process would
    EXPECT_EQ(colorOf(AppIcons::icon(QStringLiteral("Latecomer"), std::nullopt)), kRed);
}

TEST_F(AppIconsTest, TextsHoldingPathPartsFindNothing)
{
    entry("first", "slash.desktop", QStringLiteral("Name=a/b\nIcon=") + red_);
    entry("first", "dots.desktop", QStringLiteral("Name=..hidden\nIcon=") + red_);
    entry("first", "sub/inner.desktop", QStringLiteral("Name=Inner\nIcon=") + red_);
    // The entries are there and would match by name...
    const DesktopEntries entries = DesktopEntries::read(DesktopEntries::applicationFolders());
    ASSERT_NE(entries.byName(QStringLiteral("a/b")), nullptr);
    ASSERT_NE(entries.byName(QStringLiteral("..hidden")), nullptr);
    // ...but such a text is never looked up, and the miss is kept.
    const std::pair<std::optional<QString>, std::optional<QString>> lookups[] = {
        {QStringLiteral("a/b"), std::nullopt},           {QStringLiteral("..hidden"), std::nullopt},
        {std::nullopt, QStringLiteral("sub/inner")},     {std::nullopt, QStringLiteral("../first/applications/slash")},
        {QStringLiteral("Inner"), QStringLiteral("..")}, // one bad text spoils the lookup
    };
    // The last pair has a good name and a bad identifier: it must not fall back to the name,
    // unlike an identifier that is merely unknown.
    for (const auto &[name, id] : lookups) {
        SCOPED_TRACE((id.value_or("-") + " | " + name.value_or("-")).toStdString());
        EXPECT_TRUE(AppIcons::icon(name, id).isNull());
    }
    // The name alone still works, so it was the ".." that failed the pair above, and that miss is
    // kept under a key of its own.
    EXPECT_EQ(colorOf(AppIcons::icon(QStringLiteral("Inner"), std::nullopt)), kRed);
}

// Builds a minimal icon theme with a single folder of 16-pixel icons, to check that an Icon key
// without a path is resolved through the current theme.
TEST_F(AppIconsTest, ThemeIconsAreFoundByName)
{
    const QString theme = path("icons/hicolor");
    ASSERT_TRUE(QDir().mkpath(theme + QStringLiteral("/16x16/apps")));
    {
        // The inner block closes the index file, so that its text is on disk before the theme is
        // read.
        QFile index(theme + QStringLiteral("/index.theme"));
        ASSERT_TRUE(index.open(QIODevice::WriteOnly));
        index.write("[Icon Theme]\nName=Hicolor\nDirectories=16x16/apps\n\n[16x16/apps]\nSize=16\nType=Fixed\n");
    }
    ASSERT_TRUE(QFile::copy(blue_, theme + QStringLiteral("/16x16/apps/org.example.Themed.png")));
    // The search paths and the theme name are global to the process, so they are saved here and
    // put back at the end. The ASSERTs that can leave this test early all come before the change.
    const QStringList paths = QIcon::themeSearchPaths();
    const QString name = QIcon::themeName();
    QIcon::setThemeSearchPaths({path("icons")});
    QIcon::setThemeName(QStringLiteral("hicolor"));
    entry("first", "themed.desktop", QStringLiteral("Name=Themed\nIcon=org.example.Themed"));
    // An Icon key that is a relative path gives no icon, whereas the absolute paths used by the
    // other tests do.
    entry("first", "relative.desktop", QStringLiteral("Name=Relative\nIcon=icons/hicolor/16x16/apps/x.png"));
    EXPECT_EQ(colorOf(AppIcons::icon(QStringLiteral("Themed"), std::nullopt)), kBlue);
    EXPECT_TRUE(AppIcons::icon(QStringLiteral("Relative"), std::nullopt).isNull());
    QIcon::setThemeSearchPaths(paths);
    QIcon::setThemeName(name);
}

// Needs no fixture, since parse() is given the bytes and touches neither folders nor variables.
TEST(DesktopEntriesTest, ReadsOnlyTheDesktopEntryGroup)
{
    const DesktopEntries::Parsed parsed = DesktopEntries::parse(
        "# a comment\n[Desktop Entry]\nType = Application\nName=Text\\sEditor\\\\2\nName[de]=Texteditor\n"
        "Icon=accessories-text-editor\n\n[Desktop Action new]\nName=New Window\nIcon=other\n");
    EXPECT_TRUE(parsed.application);
    EXPECT_FALSE(parsed.hidden);
    EXPECT_EQ(parsed.entry.name, QStringLiteral("Text Editor\\2"));
    EXPECT_EQ(parsed.entry.icon, QStringLiteral("accessories-text-editor"));
    EXPECT_FALSE(DesktopEntries::parse("[Desktop Entry]\nType=Link\nName=Site\n").application);
    EXPECT_TRUE(DesktopEntries::parse("[Desktop Entry]\nType=Application\nHidden=true\n").hidden);
    // Keys of another group are ignored even when no [Desktop Entry] group exists, so the name
    // stays empty.
    EXPECT_TRUE(DesktopEntries::parse("[Other]\nType=Application\nName=x\n").entry.name.isEmpty());
}

class AppIconTest : public AppIconsTest {};

// A character here is what a reader sees as one, not one code unit: the accent stays with its
// letter, and the flag, made of two code points, is kept whole. A missing name gives "?", an empty
// one gives nothing.
TEST_F(AppIconTest, InitialIsTheFirstCharacterUpperCased)
{
    const std::pair<std::optional<QString>, QString> rows[] = {
        {QStringLiteral("zed"), QStringLiteral("Z")},
        {QString::fromUtf8("éclair"), QString::fromUtf8("É")},
        {QString::fromUtf8("e\u0301t\u00e9"), QString::fromUtf8("E\u0301")}, // a letter with a combining accent
        {QString::fromUtf8("🇫🇷 Radio"), QString::fromUtf8("🇫🇷")},
        {QStringLiteral(""), QString()},
        {std::nullopt, QStringLiteral("?")},
    };
    for (const auto &[name, initial] : rows)
        EXPECT_EQ(AppIcon::initial(name), initial) << name.value_or("(none)").toStdString();
}

TEST_F(AppIconTest, DrawsTheFoundIconOverTheWholeFrame)
{
    entry("first", "redder.desktop", QStringLiteral("Name=Redder\nIcon=") + red_);
    AppIcon icon(QStringLiteral("Redder"), std::nullopt, 40);
    ASSERT_TRUE(icon.found());
    EXPECT_EQ(icon.size(), QSize(40, 40));
    const QImage image = render(icon);
    // Opposite corners are checked because the 16-pixel file has to be scaled up to all 40 pixels,
    // without the inset that the tile of an initial has.
    EXPECT_EQ(image.pixelColor(0, 0), kRed);
    EXPECT_EQ(image.pixelColor(39, 39), kRed);
}

TEST_F(AppIconTest, DrawsTheInitialTileWhenNothingIsFound)
{
    const int size = 64;
    // Runs in both looks, since the well and the ink resolve to colours that depend on the look.
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "night" : "day");
        ThemeMode::setSystemDark(dark);
        AppIcon unnamed(std::nullopt, std::nullopt, size);
        AppIcon empty(QStringLiteral(""), std::nullopt, size);
        ASSERT_FALSE(unnamed.found());
        const QImage question = render(unnamed), blank = render(empty);
        const QColor well = Palette::well.resolve(dark);
        // Inset 0.06 × 64 = 3.84 on every side, corners of 15.36.
        EXPECT_EQ(question.pixelColor(2, 32).alpha(), 0);
        EXPECT_TRUE(testing::looksLike(question.pixelColor(5, 32), well, 1));
        // The corner's centre is at 3.84 + 15.36 = 19.2. The middle of this pixel, 6.5, is 12.7
        // away on each axis, about 18 in all, which is more than the radius.
        EXPECT_EQ(question.pixelColor(6, 6).alpha(), 0); // inside the inset square, outside the corner
        // At 10.5 the distance is 8.7 on each axis, about 12.3 in all, so this pixel lies within
        // the rounded corner.
        EXPECT_TRUE(testing::looksLike(question.pixelColor(10, 10), well, 1));
        // "?" in the second ink at the middle; nothing on the tile for an empty name.
        const QRect middle(16, 16, 32, 32);
        EXPECT_TRUE(testing::looksLike(testing::farthestFrom(question, middle, well), Palette::ink2.resolve(dark), 3));
        // Finds the first and last rows in which the letter shows; the tolerance of 8 skips faint
        // edge pixels.
        const auto letter = testing::extent(question, middle, Qt::Vertical,
                                            [&](const QColor &c) { return !testing::near(c, well, 8); });
        ASSERT_TRUE(letter);
        EXPECT_NEAR((letter->first + letter->second) / 2.0, 32, 3);             // centred
        // Both end rows count, hence the + 1: rows 22 to 42 make 21, against an expected 0.45 × 64
        // × 0.72 = 20.7.
        EXPECT_NEAR(letter->second - letter->first + 1, 0.45 * size * 0.72, 4); // a cap height of the face
        // A tolerance of 1 is stricter than the one for the letter, so even a faint mark on the
        // blank tile fails.
        EXPECT_FALSE(
            testing::extent(blank, middle, Qt::Vertical, [&](const QColor &c) { return !testing::near(c, well, 1); }));
    }
}

} // namespace
} // namespace ravlo::ui
