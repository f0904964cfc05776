// The sheet offscreen: its phases from the shared read (ready with one row per entry and the
// group's dividers, unwritten with its sentence), the notices button and what it asks of the
// launcher, Return closing it, and a read that ends after the sheet is gone.

#include "CountingReader.h"

#include <launcher/fake/FakeLauncher.h>
#include <settings/kit/SettingsSection.h>
#include <shell/acknowledgements/AcknowledgementsSource.h>
#include <shell/acknowledgements/AcknowledgementsView.h>
#include <shell/acknowledgements/AlignedText.h>
#include <shell/acknowledgements/CreditRow.h>
#include <tasks/Tasks.h>
#include <testing/WaitUntil.h>
#include <ui/testing/UiTest.h>
#include <ui/widgets/buttons/CapsuleButton.h>
#include <ui/widgets/cards/GroupTitle.h>
#include <ui/widgets/surfaces/InsetDivider.h>
#include <ui/widgets/text/TextBlock.h>

#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ravlo::shell {
namespace {

using Phase = AcknowledgementsView::Phase;

constexpr char kDocument[] = R"({"groups":[
  {"title":"Models","entries":[{"name":"Silero VAD","license":"MIT","by":"Silero Team"}]},
  {"title":"Software","entries":[{"name":"ONNX Runtime","license":"MIT","by":"Microsoft"},
    {"name":"Qt","license":"LGPL-3.0","changes":"Unchanged"},{"name":"SQLite","license":"Public domain"}]}],
  "footnote":"Thanks to everyone."})";

class AcknowledgementsViewTest : public ui::testing::UiTest {
protected:
    void TearDown() override
    {
        shared->release();
        waitForPools();
        UiTest::TearDown();
    }

    // Kept by the fixture, so that TearDown() opens a held reader's gate before any source
    // (which waits for its read) is destroyed, even when an assertion ended the test early.
    AcknowledgementsSource &source(std::optional<QByteArray> bytes, QString notices = {})
    {
        return *sources.emplace_back(std::make_unique<AcknowledgementsSource>(
            std::make_unique<testing::CountingReader>(bytes, shared), std::move(notices)));
    }

    // A sheet shown, its read ended and handed back.
    std::unique_ptr<AcknowledgementsView> shownSheet(AcknowledgementsSource &from)
    {
        auto sheet = std::make_unique<AcknowledgementsView>(from, launcher);
        sheet->show();
        EXPECT_TRUE(waitUntil([&] { return sheet->phase() != Phase::loading; }));
        return sheet;
    }

    QString noticesFile()
    {
        const QString path = folder.filePath(QStringLiteral("Licenses.txt"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    }

    std::shared_ptr<testing::CountingReader::Shared> shared = std::make_shared<testing::CountingReader::Shared>();
    std::vector<std::unique_ptr<AcknowledgementsSource>> sources;
    FakeLauncher launcher;
    QTemporaryDir folder;
};

// Loading until the read ends, then ready: one section per group in order, one row per entry,
// a 35 % divider inset 12 before each entry after the first, and the footnote. The sheet is
// 520 × 540 and window-modal.
TEST_F(AcknowledgementsViewTest, ShowsTheCreditsOnceTheSharedReadEnds)
{
    shared->held = true;
    auto &from = source(QByteArray(kDocument));
    AcknowledgementsView sheet(from, launcher);
    EXPECT_EQ(sheet.phase(), Phase::loading);
    EXPECT_EQ(sheet.size(), QSize(520, 540));
    EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
    EXPECT_EQ(shared->reads.load(), 0); // nothing is read before the sheet is shown
    sheet.show();
    ASSERT_TRUE(waitUntil([&] { return shared->reads.load() == 1; }));
    settle();
    EXPECT_EQ(sheet.phase(), Phase::loading);
    EXPECT_TRUE(sheet.findChildren<CreditRow *>().isEmpty());

    shared->release();
    ASSERT_TRUE(waitUntil([&] { return sheet.phase() == Phase::ready; }));
    ASSERT_TRUE(sheet.acknowledgements());
    EXPECT_EQ(sheet.acknowledgements()->groups.size(), 2);

    QStringList titles;
    for (const auto *section : sheet.findChildren<settings::SettingsSection *>())
        titles.append(section->title()->text());
    EXPECT_EQ(titles, (QStringList{"Models", "Software"}));
    QStringList names;
    for (const auto *row : sheet.findChildren<CreditRow *>())
        names.append(row->entry().name);
    EXPECT_EQ(names, (QStringList{"Silero VAD", "ONNX Runtime", "Qt", "SQLite"}));
    const auto dividers = sheet.findChildren<ui::InsetDivider *>();
    int entryDividers = 0;
    for (const auto *divider : dividers) {
        if (divider->inset() == 12) {
            ++entryDividers;
            EXPECT_DOUBLE_EQ(divider->opacity(), 0.35);
        }
    }
    EXPECT_EQ(entryDividers, 2); // two after the first of "Software", none in "Models"
    const auto texts = sheet.findChildren<ui::TextBlock *>();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const ui::TextBlock *text) {
        return text->text() == QStringLiteral("Thanks to everyone.");
    }));
}

// Every later sheet of the same source gets the same result at once, without another read,
// whatever became of the file; a missing or undecodable document gives the sentence.
TEST_F(AcknowledgementsViewTest, EverySheetOfASourceSharesItsOneOutcome)
{
    const std::vector<std::pair<std::optional<QByteArray>, Phase>> cases = {
        {QByteArray(kDocument), Phase::ready},
        {QByteArray(R"({"groups":[{"title":"S","entries":[{"name":"Qt"}]}]})"), Phase::unwritten},
        {std::nullopt, Phase::unwritten},
    };
    for (const auto &[bytes, outcome] : cases) {
        SCOPED_TRACE(int(outcome));
        shared->reads = 0;
        auto &from = source(bytes);
        auto first = shownSheet(from);
        EXPECT_EQ(first->phase(), outcome);
        first.reset();
        AcknowledgementsView second(from, launcher);
        second.show();
        EXPECT_EQ(second.phase(), outcome); // at once: the result is already there
        EXPECT_EQ(shared->reads.load(), 1);
        const auto sentences = second.findChildren<AlignedText *>();
        const bool saysUnwritten = std::any_of(sentences.begin(), sentences.end(), [](const AlignedText *text) {
            return text->text() == AcknowledgementsView::kUnwrittenText;
        });
        EXPECT_EQ(saysUnwritten, outcome == Phase::unwritten);
        EXPECT_EQ(second.findChildren<CreditRow *>().isEmpty(), outcome == Phase::unwritten);
    }
}

// "Full licences" is there only with the notices file; it asks the launcher for that file and
// leaves the sheet open.
TEST_F(AcknowledgementsViewTest, OffersTheFullLicencesOnlyWithTheNoticesFile)
{
    ASSERT_TRUE(folder.isValid());
    auto &without = source(QByteArray(kDocument), folder.filePath(QStringLiteral("Licenses.txt")));
    EXPECT_EQ(AcknowledgementsView(without, launcher).fullLicencesButton(), nullptr);

    const QString notices = noticesFile();
    auto &with = source(QByteArray(kDocument), notices);
    auto sheet = shownSheet(with);
    ASSERT_NE(sheet->fullLicencesButton(), nullptr);
    EXPECT_EQ(sheet->fullLicencesButton()->text(), QStringLiteral("Full licences"));
    EXPECT_TRUE(launcher.opened().isEmpty());
    sheet->fullLicencesButton()->click();
    EXPECT_EQ(launcher.opened(), QList<QUrl>{QUrl::fromLocalFile(notices)});
    EXPECT_TRUE(sheet->isVisible());
}

// Return and keypad Enter press "Done", which closes the sheet; other keys do not.
TEST_F(AcknowledgementsViewTest, ReturnClosesTheSheetThroughDone)
{
    auto &from = source(QByteArray(kDocument));
    for (const auto &[key, modifiers] :
         {std::pair{Qt::Key_Return, Qt::NoModifier}, std::pair{Qt::Key_Enter, Qt::KeypadModifier}}) {
        auto sheet = shownSheet(from);
        int clicks = 0;
        QObject::connect(sheet->doneButton(), &QAbstractButton::clicked, [&] { ++clicks; });
        QKeyEvent space(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QCoreApplication::sendEvent(sheet.get(), &space);
        EXPECT_TRUE(sheet->isVisible());
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(sheet.get(), &press);
        EXPECT_EQ(clicks, 1);
        EXPECT_FALSE(sheet->isVisible());
        EXPECT_EQ(sheet->result(), QDialog::Accepted);
    }
}

// A sheet closed and destroyed while the read runs is never touched by its end; the read
// still ends and serves the next sheet.
TEST_F(AcknowledgementsViewTest, AReadEndingAfterTheSheetIsGoneTouchesNothing)
{
    shared->held = true;
    auto &from = source(QByteArray(kDocument));
    auto sheet = std::make_unique<AcknowledgementsView>(from, launcher);
    int changes = 0;
    QObject::connect(sheet.get(), &AcknowledgementsView::phaseChanged, [&] { ++changes; });
    sheet->show();
    ASSERT_TRUE(waitUntil([&] { return shared->reads.load() == 1; }));
    sheet.reset();
    shared->release();
    from.loaded().waitForFinished();
    settle();
    EXPECT_EQ(changes, 0);

    AcknowledgementsView next(from, launcher);
    next.show();
    EXPECT_EQ(next.phase(), Phase::ready);
    EXPECT_EQ(shared->reads.load(), 1);
}

// Sheets that wait for the one read at the same time all get its outcome, not only the last
// one to ask.
TEST_F(AcknowledgementsViewTest, SheetsWaitingTogetherAllGetTheOneRead)
{
    shared->held = true;
    auto &from = source(QByteArray(kDocument));
    AcknowledgementsView first(from, launcher);
    AcknowledgementsView second(from, launcher);
    first.show();
    second.show();
    ASSERT_TRUE(waitUntil([&] { return shared->reads.load() == 1; }));
    shared->release();
    EXPECT_TRUE(waitUntil([&] { return first.phase() != Phase::loading && second.phase() != Phase::loading; }));
    EXPECT_EQ(first.phase(), Phase::ready);
    EXPECT_EQ(second.phase(), Phase::ready);
    EXPECT_EQ(shared->reads.load(), 1);
}

// The row's leading column: the name, then "by" and "changes" each only when present.
TEST_F(AcknowledgementsViewTest, CreditRowShowsByAndChangesIndependently)
{
    const QString name = QStringLiteral("Inter");
    const QString by = QStringLiteral("Rasmus Andersson");
    const QString changes = QStringLiteral("Unchanged");
    const std::vector<std::pair<Acknowledgements::Entry, QStringList>> cases = {
        {{name, QStringLiteral("OFL-1.1"), {}, {}}, {name}},
        {{name, QStringLiteral("OFL-1.1"), by, {}}, {name, by}},
        {{name, QStringLiteral("OFL-1.1"), {}, changes}, {name, changes}},
        {{name, QStringLiteral("OFL-1.1"), by, changes}, {name, by, changes}},
    };
    for (const auto &[entry, lines] : cases) {
        CreditRow row(entry);
        EXPECT_EQ(row.lines(), lines);
        EXPECT_EQ(row.licenseText(), QStringLiteral("OFL-1.1"));
        row.adjustSize();
        EXPECT_GE(row.height(), 34);
    }
}

} // namespace
} // namespace ravlo::shell
