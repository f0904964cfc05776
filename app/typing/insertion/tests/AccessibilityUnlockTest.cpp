#include "InjectionFixture.h"

#include "base/tests/LogCapture.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <vector>

namespace ravlo {
namespace {

using testing::InjectionRig;
using testing::kPid;
using testing::RigFixture;

const QString kManual = QStringLiteral("AXManualAccessibility");
const QString kEnhanced = QStringLiteral("AXEnhancedUserInterface");

struct UnlockRig : InjectionRig {
    // An application folder with the Electron marker.
    QString electronFolder()
    {
        const QString path = folder.filePath(QStringLiteral("slack"));
        QDir().mkpath(path + QStringLiteral("/resources"));
        QFile marker(path + QStringLiteral("/resources/app.asar"));
        EXPECT_TRUE(marker.open(QIODevice::WriteOnly));
        return path;
    }

    QStringList asked() const { return accessibility.calls().filter(QStringLiteral("expose ")); }
};
using AccessibilityUnlockTest = RigFixture<UnlockRig>;

TEST_F(AccessibilityUnlockTest, Kinds)
{
    const QString electron = electronFolder();
    struct Case {
        const char *name;
        std::optional<QString> identifier;
        std::optional<QString> folder;
        AccessibilityUnlock::Kind kind;
        QString raw;
    };
    const std::vector<Case> cases = {
        {"browser", QStringLiteral("chrome"), std::nullopt, AccessibilityUnlock::Kind::chromiumBrowser,
         "chromium-browser"},
        {"browser with an Electron folder", QStringLiteral("msedge"), electron,
         AccessibilityUnlock::Kind::chromiumBrowser, "chromium-browser"},
        {"Electron", QStringLiteral("slack"), electron, AccessibilityUnlock::Kind::electron, "electron"},
        {"native", QStringLiteral("gedit"), folder.path(), AccessibilityUnlock::Kind::other, "other"},
        {"no folder", QStringLiteral("slack"), std::nullopt, AccessibilityUnlock::Kind::other, "other"},
        {"browser name in another case", QStringLiteral("Chrome"), std::nullopt, AccessibilityUnlock::Kind::other,
         "other"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const AccessibilityUnlock::Kind kind = unlock.kind(c.identifier, c.folder);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(AccessibilityUnlock::rawValue(kind), c.raw);
    }
}

TEST_F(AccessibilityUnlockTest, TheFolderIsTestedOnce)
{
    const QString electron = electronFolder();
    EXPECT_EQ(unlock.kind(QStringLiteral("slack"), electron), AccessibilityUnlock::Kind::electron);
    ASSERT_TRUE(QFile::remove(electron + QStringLiteral("/resources/app.asar")));
    EXPECT_EQ(unlock.kind(QStringLiteral("slack"), electron), AccessibilityUnlock::Kind::electron);
}

TEST_F(AccessibilityUnlockTest, ABrowserIsAskedTheStrongerRequestOnlyWhenAllowed)
{
    testing::LogCapture log;
    EXPECT_TRUE(unlock.prepare(kPid, QStringLiteral("chrome"), std::nullopt));
    EXPECT_EQ(asked(), QStringList{QStringLiteral("expose 42 AXManualAccessibility")});
    EXPECT_FALSE(unlock.prepare(kPid, QStringLiteral("chrome"), std::nullopt)) << "nothing left to ask";

    preferences.setValue(PreferenceKey::readBrowserFields, true);
    accessibility.setExposeAnswer(kEnhanced, AccessError::attributeUnsupported);
    accessibility.clearCalls();
    EXPECT_TRUE(unlock.prepare(kPid, QStringLiteral("chrome"), std::nullopt));
    EXPECT_EQ(asked(), QStringList{QStringLiteral("expose 42 AXEnhancedUserInterface")});

    const std::vector<std::string> expected = {
        "accessibility: asked chrome (chromium-browser) to show its text with AXManualAccessibility: accepted",
        "accessibility: asked chrome (chromium-browser) to show its text with AXEnhancedUserInterface: refused -25205",
    };
    EXPECT_EQ(log.texts(QtInfoMsg, "injection"), expected);
    const QStringList lines = dictationLog().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.at(0).endsWith(QStringLiteral("Z  ") + QString::fromStdString(expected.at(0))));
    EXPECT_TRUE(lines.at(1).endsWith(QStringLiteral("Z  ") + QString::fromStdString(expected.at(1))));
}

TEST_F(AccessibilityUnlockTest, OnlyTimeoutsAndAMissingBusAreAskedAgain)
{
    struct Case {
        const char *name;
        int answer;
        bool askedAgain;
    };
    const std::vector<Case> cases = {
        {"no answer in time", AccessError::cannotComplete, true},
        {"bus off", AccessError::apiDisabled, true},
        {"unsupported", AccessError::attributeUnsupported, false},
        {"accepted", AccessError::none, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UnlockRig t;
        t.accessibility.setExposeAnswer(kManual, c.answer);
        EXPECT_TRUE(t.unlock.prepare(kPid, QStringLiteral("chrome"), std::nullopt));
        EXPECT_EQ(t.unlock.prepare(kPid, QStringLiteral("chrome"), std::nullopt), c.askedAgain);
        EXPECT_EQ(t.asked().size(), c.askedAgain ? 2 : 1);
        EXPECT_TRUE(t.unlock.prepare(kPid + 1, QStringLiteral("chrome"), std::nullopt)) << "another process";
    }
}

TEST_F(AccessibilityUnlockTest, AnElectronApplicationWithoutIdentifier)
{
    testing::LogCapture log;
    EXPECT_TRUE(unlock.prepare(kPid, std::nullopt, electronFolder()));
    const std::vector<std::string> expected = {
        "accessibility: asked ? (electron) to show its text with AXManualAccessibility: accepted"};
    EXPECT_EQ(log.texts(QtInfoMsg, "injection"), expected);
}

TEST_F(AccessibilityUnlockTest, NativeApplicationsAndAMissingBusAskNothing)
{
    testing::LogCapture log;
    EXPECT_FALSE(unlock.prepare(kPid, QStringLiteral("gedit"), folder.path()));
    accessibility.setTrusted(false);
    EXPECT_FALSE(unlock.prepare(kPid, QStringLiteral("chrome"), std::nullopt));
    accessibility.setTrusted(true);
    EXPECT_TRUE(unlock.prepare(kPid, QStringLiteral("chrome"), std::nullopt)) << "nothing was remembered";
    EXPECT_EQ(asked().size(), 1);
    EXPECT_EQ(log.texts(QtInfoMsg, "injection").size(), 1u);
}

} // namespace
} // namespace ravlo
