/*
 * Checks the parts of EngineTrust that need no second user: whether a path lies in a bundle, how
 * the mode of the current user's own file decides its verdict, and the texts for each verdict. The
 * file tests work on a small folder tree made anew for each test, and the seal is a lambda, so no
 * bundle is ever sealed here.
 */
#include "engine/seal/EngineTrust.h"

#include "engine/protocol/tests/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace ravlo {
namespace {

// A bundle folder "app" with a file in it, a sibling folder "app2" whose name starts with the
// bundle's, and a link "link" to the bundle.
class EngineTrustTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(QDir().mkpath(root.filePath("app/engine")));
        ASSERT_TRUE(QDir().mkpath(root.filePath("app2")));
        QFile file(root.filePath("app/engine/code.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        ASSERT_TRUE(QFile::link(root.filePath("app"), root.filePath("link")));
    }

    QTemporaryDir root;
};

TEST_F(EngineTrustTest, InsideMeansBelowTheBundleFolderWithLinksResolved)
{
    struct Case {
        const char *path;
        const char *bundle;
        bool inside;
    };
    // "app2" starts with "app", so comparing bare prefixes would wrongly accept it; the match has
    // to end at a folder boundary. A missing file still counts as inside, and a link may stand on
    // either side.
    const std::vector<Case> cases = {
        {"app/engine/code.txt", "app", true},
        {"app/engine", "app/", true},
        {"app/engine/missing.bin", "app", true},
        {"link/engine/code.txt", "app", true},
        {"app/engine/code.txt", "link", true},
        {"app", "app", false},
        {"app/", "app", false},
        {"app", "app/", false},
        {"app2", "app", false},
        {"app/../app2", "app", false},
        {"app/engine/../../app2", "app", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " in " + c.bundle);
        EXPECT_EQ(EngineTrust::isInside(root.filePath(c.path), root.filePath(c.bundle)), c.inside);
    }
}

TEST_F(EngineTrustTest, AnOwnFileIsJudgedByItsModeWithoutAskingTheSeal)
{
    struct Case {
        mode_t mode;
        EngineTrust::Verdict verdict;
    };
    // Only the write bits of group (020) and others (002) matter: 0775 has the first, 0757 the
    // second. The set-user-ID bit in 04755 changes nothing.
    const std::vector<Case> cases = {
        {0755, EngineTrust::Verdict::owned},
        {0700, EngineTrust::Verdict::owned},
        {0775, EngineTrust::Verdict::writableByOthers},
        {0757, EngineTrust::Verdict::writableByOthers},
        {04755, EngineTrust::Verdict::owned},
    };
    const QString file = root.filePath("app/engine/code.txt");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        // chmod is not subject to the umask, so the file gets exactly the mode of the case.
        ASSERT_EQ(::chmod(qPrintable(file), c.mode), 0);
        bool asked = false;
        // The assignment is meant: it records the call and also answers "intact".
        EXPECT_EQ(EngineTrust::verdict(file, root.filePath("app"), [&] { return asked = true; }), c.verdict);
        EXPECT_FALSE(asked);
    }
    // Even a seal that would answer "intact" does not make a missing file trusted.
    EXPECT_EQ(EngineTrust::verdict(root.filePath("app/engine/missing.bin"), root.filePath("app"), [] { return true; }),
              EngineTrust::Verdict::unreadable);
}

TEST(EngineTrustTexts, ReasonAndAnalyticsWordOfEachVerdict)
{
    using Verdict = EngineTrust::Verdict;
    struct Case {
        Verdict verdict;
        bool trusted;
        QString reason;
        QString word;
    };
    // Reasons start with a verb and have no full stop because DaemonSupervisor::refuse puts them
    // between the path and ". ".
    const std::vector<Case> cases = {
        {Verdict::owned, true, "", "trusted"},
        {Verdict::sealed, true, "", "trusted"},
        {Verdict::writableByOthers, false, "is writable by other users", "writable_by_others"},
        {Verdict::foreignOwner, false, "is owned by another user and is not covered by this app's signature",
         "foreign_owner"},
        {Verdict::unreadable, false, "could not be read", "unreadable"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word.toStdString());
        EXPECT_EQ(EngineTrust::isTrusted(c.verdict), c.trusted);
        EXPECT_EQ(EngineTrust::reason(c.verdict), c.reason);
        EXPECT_EQ(EngineTrust::analyticsWord(c.verdict), c.word);
    }
}

} // namespace
} // namespace ravlo
