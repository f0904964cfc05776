/*
 * Checks the path from the text of the sandbox rules to bubblewrap's arguments, without starting a
 * sandbox. The rules carried by the running test program are compared with the shipped file, and
 * the exact argument list that file yields is pinned. A table then covers single rules and refused
 * texts with their exact errors. The last test goes one step lower, to reading a named section out
 * of an ELF file, and pins the messages for unusable files.
 */
#include "engine/supervisor/SandboxRules.h"
#include "engine/seal/ElfSection.h"

#include "engine/protocol/tests/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ravlo {
namespace {

// Each pair is the outside path, then the path seen inside, for BUNDLE, DATA, ENGINE and CACHE in
// that order. The two sides differ in every pair, so a translation that swaps them or uses one
// side twice fails the tests.
const SandboxRules::Parameters kParameters{
    {QStringLiteral("/real/bundle"), QStringLiteral("/opt/ravlo")},
    {QStringLiteral("/real/data"), QStringLiteral("/home/u/data")},
    {QStringLiteral("/real/data/engine"), QStringLiteral("/home/u/data/engine")},
    {QStringLiteral("/real/cache"), QStringLiteral("/home/u/.cache/Corvanel")},
};

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(SandboxRulesTest, TheRunningProgramCarriesTheShippedRulesInItsSection)
{
    QString error;
    const std::optional<QString> rules = SandboxRules::fromRunningExecutable(&error);
    ASSERT_TRUE(rules) << error.toStdString();
    const QByteArray shipped = fileBytes(QStringLiteral(RAVLO_SANDBOX_RULES_FILE));
    // An unreadable file gives empty bytes from fileBytes(), which could otherwise compare equal
    // to an empty section.
    ASSERT_FALSE(shipped.isEmpty());
    EXPECT_EQ(rules->toUtf8(), shipped);
}

// The list is compared in order because bubblewrap applies its operations in the order given: the
// tmpfs on /tmp has to come before the binds, or it would hide a folder bound below /tmp. Of the
// data folder only its engine part is bound, as /real/data/engine onto /home/u/data/engine.
TEST(SandboxRulesTest, TheShippedRulesConfineTheEngineToItsFolders)
{
    QString error;
    const std::optional<QStringList> arguments = SandboxRules::bwrapArguments(
        QString::fromUtf8(fileBytes(QStringLiteral(RAVLO_SANDBOX_RULES_FILE))), kParameters, &error);
    ASSERT_TRUE(arguments) << error.toStdString();
    // clang-format off
    const QStringList expected{
        "--unshare-all", "--unshare-pid", "--as-pid-1", "--die-with-parent", "--new-session",
        "--ro-bind", "/usr", "/usr",
        "--ro-bind-try", "/lib", "/lib",
        "--ro-bind-try", "/lib64", "/lib64",
        "--ro-bind-try", "/etc/ld.so.cache", "/etc/ld.so.cache",
        "--ro-bind-try", "/etc/alternatives", "/etc/alternatives",
        "--proc", "/proc", "--dev", "/dev",
        "--tmpfs", "/tmp",
        "--bind", "/real/cache", "/home/u/.cache/Corvanel",
        "--bind", "/real/data/engine", "/home/u/data/engine",
        "--ro-bind", "/real/bundle", "/opt/ravlo",
        "--chdir", "/home/u/data",
    };
    // clang-format on
    EXPECT_EQ(*arguments, expected);
}

TEST(SandboxRulesTest, TranslatesEachRuleOrRefusesTheText)
{
    struct Case {
        const char *name;
        QString text;
        QStringList arguments; // empty when refused
        QString error;
    };
    const std::vector<Case> cases{
        {"comments and blank lines are free", "# a comment\n\n  unshare-all  \n\t# another\n", {"--unshare-all"}, {}},
        {"parameters bind outside onto inside",
         "unshare-all\nbind-try ENGINE\nro-bind-try BUNDLE\n",
         {"--unshare-all", "--bind-try", "/real/data/engine", "/home/u/data/engine", "--ro-bind-try", "/real/bundle",
          "/opt/ravlo"},
         {}},
        {"places name the inside path",
         "unshare-all\ntmpfs DATA\nchdir /var/empty\n",
         {"--unshare-all", "--tmpfs", "/home/u/data", "--chdir", "/var/empty"},
         {}},
        {"an absolute path may hold spaces",
         "unshare-all\nro-bind /opt/my tools\n",
         {"--unshare-all", "--ro-bind", "/opt/my tools", "/opt/my tools"},
         {}},
        {"unknown rule", "unshare-all\nallow network\n", {}, "line 2: unknown rule \"allow\""},
        {"relative path",
         "unshare-all\nbind data\n",
         {},
         "line 2: \"bind\" needs an absolute path or BUNDLE, DATA, ENGINE or CACHE"},
        {"missing path",
         "unshare-all\n\nro-bind\n",
         {},
         "line 3: \"ro-bind\" needs an absolute path or BUNDLE, DATA, ENGINE or CACHE"},
        {"a flag with a path", "unshare-all /tmp\n", {}, "line 1: \"unshare-all\" takes no path"},
        {"without unshare-all", "unshare-net\nro-bind BUNDLE\n", {}, "the sandbox rules do not include unshare-all"},
        {"empty text", "", {}, "the sandbox rules do not include unshare-all"},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        QString error;
        const std::optional<QStringList> arguments = SandboxRules::bwrapArguments(test.text, kParameters, &error);
        // An empty list can stand for refusal because an accepted text has at least --unshare-all
        // in its result.
        if (test.arguments.isEmpty()) {
            EXPECT_FALSE(arguments);
            EXPECT_EQ(error, test.error);
        } else {
            ASSERT_TRUE(arguments) << error.toStdString();
            EXPECT_EQ(*arguments, test.arguments);
        }
    }
}

TEST(ElfSectionTest, NamesWhatIsWrongWithAFile)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString text = folder.filePath(QStringLiteral("text"));
    const QString truncated = folder.filePath(QStringLiteral("truncated"));
    const QString missing = folder.filePath(QStringLiteral("missing"));
    {
        // The block closes the file, which flushes what was written, before ElfSection::read()
        // opens it by name.
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\necho not an ELF file\n");
    }
    {
        QFile file(truncated);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The first 200 bytes keep the magic number and the file header but lose the later parts
        // the header points to, so this gets past the magic check and fails as truncated.
        file.write(fileBytes(QStringLiteral(RAVLO_FAKE_ENGINE)).left(200));
    }
    struct Case {
        QString file;
        QString error;
    };
    const std::vector<Case> cases{
        {text, text + " is no readable ELF file: its magic number is wrong"},
        {truncated, truncated + " is no readable ELF file: it is truncated"},
        {QStringLiteral(RAVLO_FAKE_ENGINE), QStringLiteral(RAVLO_FAKE_ENGINE) + " has no section .ravlo_sandbox"},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.file.toStdString());
        QString error;
        EXPECT_FALSE(ElfSection::read(test.file, SandboxRules::kSectionName, &error));
        EXPECT_EQ(error, test.error);
    }
    QString error;
    EXPECT_FALSE(SandboxRules::fromExecutable(missing, &error));
    // Only the start is compared; what follows the last colon is left open.
    EXPECT_TRUE(error.startsWith("the sandbox rules could not be read: " + missing + " could not be opened: "))
        << error.toStdString();
}

} // namespace
} // namespace ravlo
