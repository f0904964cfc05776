// The Your words pane offscreen over a real vocabulary, with an engine stand-in on the state's
// socket: the search field and its search, the add row, the learned rows with their switch and
// forget button, the noted rows, the learned count, the proof card's loading, and the pane's end
// while its requests are still out.
#include "core/state/tests/EngineStandIn.h"
#include "core/state/tests/FakeComponents.h"

#include <base/Preferences.h>
#include <core/dictation/Vocabulary.h>
#include <core/state/AppState.h>
#include <engine/supervisor/EngineIdentity.h>
#include <shell/panes/proof/ProofCard.h>
#include <shell/panes/words/AddRow.h>
#include <shell/panes/words/AddToggle.h>
#include <shell/panes/words/CandidateRow.h>
#include <shell/panes/page/CardSection.h>
#include <shell/panes/words/LearnedSection.h>
#include <shell/panes/words/LearnedWordsView.h>
#include <shell/panes/words/NotedSection.h>
#include <shell/panes/words/Substitution.h>
#include <shell/panes/words/TermRow.h>
#include <typing/corrections/CorrectionServices.h>
#include <ui/testing/Pointer.h>
#include <ui/testing/Probes.h>
#include <ui/testing/UiTest.h>
#include <ui/tokens/Palette.h>
#include <ui/widgets/buttons/IconButton.h>
#include <ui/widgets/buttons/InkButton.h>
#include <ui/widgets/cards/Card.h>
#include <ui/widgets/cards/GroupTitle.h>
#include <ui/widgets/cards/PaneHeader.h>
#include <ui/widgets/controls/CalmSwitch.h>
#include <ui/widgets/controls/WellField.h>
#include <ui/widgets/text/TextBlock.h>

#include <tasks/Tasks.h>
#include <testing/WaitUntil.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

namespace ravlo::shell {
namespace {

using namespace ui::testing;
using ravlo::testing::EngineStandIn;
using std::nullopt;

// Stands in for the toast the vocabulary is given: words learned or changed during a test announce
// themselves to nobody.
class SilentToast final : public LearnedToast {
public:
    void show(const QString &, const QString &, bool) override {}
};

// A learned word as the engine lists it.
struct Word {
    QString heard;
    QString meant;
    // On by default, so a test names only the two texts unless it is about the switch.
    bool enabled = true;
};

std::string json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// `active` is passed apart from the list, so a test can make the two disagree: the search test
// lists ten terms with 7 active and expects the title to show 7, which a count of rows could not
// give.
std::string dictionaryReply(const std::vector<Word> &terms, qint64 active)
{
    QJsonArray list;
    // Count and reason are the same for each term, which gives the explanation line "Everywhere ·
    // fixed 2 times". The search test relies on that text when it looks for "fixed" and
    // "everywhere" and expects no row.
    for (const Word &w : terms)
        list.append(QJsonObject{{"heard", w.heard},
                                {"meant", w.meant},
                                {"count", 2},
                                {"pinned", false},
                                {"enabled", w.enabled},
                                {"reason", "fixed"}});
    return json({{"ok", true}, {"terms", list}, {"active", active}});
}

// Terms heard0/Meant0, heard1/Meant1 and so on. With up to ten of them each number is a single
// digit, so a search for "heard3" finds exactly one; from 31 terms on it would also find heard30.
std::vector<Word> numbered(int count)
{
    std::vector<Word> terms;
    for (int i = 0; i < count; ++i)
        terms.push_back({QStringLiteral("heard%1").arg(i), QStringLiteral("Meant%1").arg(i)});
    return terms;
}

// The `heard` texts of numbered(count) in the same order, to compare with the rows listed. The two
// patterns must change together.
QStringList numberedHeards(int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << QStringLiteral("heard%1").arg(i);
    return out;
}

std::string candidatesReply(const std::vector<Word> &candidates, const QStringList &context = {})
{
    QJsonArray list;
    for (const Word &w : candidates) {
        QJsonObject candidate{{"heard", w.heard}, {"meant", w.meant}, {"count", 1}, {"reason", "noted"}};
        // The key is left out altogether when there is no context, rather than sent as an empty
        // list; the row then reads "Corrected once" with nothing after it.
        if (!context.isEmpty())
            candidate.insert("context", QJsonArray::fromStringList(context));
        list.append(candidate);
    }
    return json({{"ok", true}, {"candidates", list}});
}

// Keeps the order in which the view returns its rows, so comparing the result checks the order as
// well as which terms are listed.
QStringList heards(const QList<TermRow *> &rows)
{
    QStringList out;
    for (const TermRow *row : rows)
        out << row->term().heard;
    return out;
}

QStringList heards(const QList<CandidateRow *> &rows)
{
    QStringList out;
    for (const CandidateRow *row : rows)
        out << row->candidate().heard;
    return out;
}

// Types `text` into `edit` as a user would: keys for what keys type, and tabs (which a key would
// take to the next field) as pasted.
void type(QLineEdit *edit, const QString &text)
{
    for (const QChar c : text) {
        if (c == QLatin1Char('\t'))
            edit->insert(QString(c));
        else
            QTest::keyClicks(edit, QString(c));
    }
}

// A click where `widget` is on screen, delivered as the window system delivers it: to whatever
// takes the pointer there, after the pointer has moved there.
void clickOn(QWidget *widget)
{
    // The window handle exists only once the window has been created natively, so the pane must
    // have been shown. The assertion leaves just this helper, not the test that called it.
    QWindow *window = widget->window()->windowHandle();
    ASSERT_NE(window, nullptr);
    // The point goes through screen coordinates into the window's own, because the click is sent
    // to the window and not to `widget`. Whatever lies at that point receives it, so a disabled,
    // covered or see-through widget is tested as a user would meet it.
    const QPoint at = window->mapFromGlobal(widget->mapToGlobal(widget->rect().center()));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at);
}

// Replaces the whole text by way of key presses. With an empty `text` the Backspace alone does the
// work and the field is left empty, as the first case of the blank table needs.
void retype(QLineEdit *edit, const QString &text)
{
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    type(edit, text);
}

class LearnedWordsViewTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        preferences = std::make_unique<Preferences>(folder.filePath("config/preferences.json"));
        // Only the components move into the state; the preferences are lent as a raw pointer and
        // stay owned by the fixture, whose member order keeps them alive longer than the state.
        ravlo::testing::FakeComponents fakes(folder, preferences.get());
        state = std::make_unique<AppState>(clock, Telemetry::logOnly(), std::move(fakes.components));
        engine = std::make_unique<EngineStandIn>(state->supervisor().socketPath().toStdString());
        EngineIdentity::shared().setPid(::getpid());
        vocabulary = std::make_unique<Vocabulary>(*state, clock, sessions, toast);
        // The lambda captures the fixture without a context object; the connection lasts as long
        // as the vocabulary, which TearDown destroys while the fixture is still whole.
        QObject::connect(vocabulary.get(), &Vocabulary::termCandidatesChanged, [this] { ++candidateLists; });
        // Empty but successful answers for both lists, so that a test which sets neither still
        // gets a finished refresh and open() returns.
        engine->reply("dictionary", dictionaryReply({}, 0));
        engine->reply("term_candidates", candidatesReply({}));
    }
    void TearDown() override
    {
        // The pane holds references to the state and the vocabulary, so it goes before either.
        pane.reset();
        // Every round trip still out ends before the engine and the state go.
        waitForPools();
        settle();
        vocabulary.reset();
        engine.reset();
        state.reset();
        // The identity is shared by the whole process, so a pid left here would carry over into
        // the next test.
        EngineIdentity::shared().setPid(std::nullopt);
        UiTest::TearDown();
    }

    // The pane on screen, once its first dictionary refresh has been applied.
    LearnedWordsView &open(std::optional<WeeklySeries> previewWeeks = nullopt,
                           std::optional<CheckedOnYourWords> previewChecked = nullopt)
    {
        // Read before the pane exists, so the refresh that the pane sets off is counted however
        // quickly it finishes.
        const int before = candidateLists;
        pane =
            std::make_unique<LearnedWordsView>(*state, *vocabulary, std::move(previewWeeks), std::move(previewChecked));
        // Fixed, so that case folding and formatted text do not depend on the locale of the
        // machine running the test.
        pane->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        pane->resize(736, 1600); // every row on screen
        pane->show();
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function
        // returning a reference cannot do.
        EXPECT_TRUE(waitUntil([&] { return candidateLists > before; }));
        advance(1.0); // the entrances
        return *pane;
    }

    // The engine's lists afresh, as an action's refresh brings them.
    void refresh()
    {
        // The callback sets the flag once the vocabulary has taken the engine's answers. The
        // replies must therefore be changed before this is called, and the open pane is updated in
        // place rather than rebuilt.
        bool done = false;
        vocabulary->refreshDictionary([&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
        settle();
    }

    // Waits for the refresh that follows a term edit.
    void waitForRefreshAfter(int lists)
    {
        // `lists` has to be read before the click that causes the edit. If it were read
        // afterwards, a quick refresh could already be included and this would wait for one that
        // never comes. With `lists` at 1, it returns when the second list is published.
        ASSERT_TRUE(waitUntil([&] { return candidateLists > lists; }));
    }

    QJsonObject paramsOf(const QString &op) const
    {
        // The latest request of `op`.
        const std::vector<QJsonObject> requests = engine->requests();
        // Searched from the newest request back, so earlier requests of the same operation, such
        // as those of a previous case in a loop, do not hide the latest.
        for (auto it = requests.rbegin(); it != requests.rend(); ++it)
            if (it->value(QStringLiteral("op")).toString() == op)
                return it->value(QStringLiteral("params")).toObject();
        // With no such request the object is empty; its texts then read as empty strings, so a
        // comparison with the expected word fails instead of passing by chance.
        return {};
    }

    // The toggle opens and closes the row alike, so this must be called while the row is closed.
    // The time advanced lets the opening finish before a test types into the fields or clicks
    // "Add".
    void openAddRow()
    {
        clickOn(pane->addToggle());
        advance(1.0);
        ASSERT_TRUE(pane->addRow()->isVisible());
    }

    // Declared first and so destroyed last: the preferences file lives inside it, and the
    // directory is deleted with the object.
    QTemporaryDir folder;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<AppState> state;
    std::unique_ptr<EngineStandIn> engine;
    // These two are handed to the vocabulary, so they stand before it here and outlive it.
    NoCorrectionSessions sessions;
    SilentToast toast;
    std::unique_ptr<Vocabulary> vocabulary;
    std::unique_ptr<LearnedWordsView> pane;
    int candidateLists = 0; // candidate lists published so far: one per finished refresh
};

TEST_F(LearnedWordsViewTest, HeaderAndEmptyListBeforeTheEngineHasTerms)
{
    // The first dictionary request fails, yet the candidates are still published, which is what
    // open() waits for. The pane is therefore seen with no dictionary at all, as opposed to an
    // empty one.
    engine->reply("dictionary", R"({"ok":false,"error":"not ready"})");
    LearnedWordsView &view = open();
    EXPECT_EQ(view.header()->title(), QStringLiteral("Your words"));
    EXPECT_EQ(view.header()->subtitle(), QStringLiteral("Every word here came from one you corrected."));
    EXPECT_EQ(view.addToggle()->text(), QStringLiteral("Add a word"));
    EXPECT_EQ(view.addToggle()->symbol(), QStringLiteral("plus"));
    EXPECT_FALSE(view.searchField()->isVisible());
    EXPECT_EQ(view.learnedSection()->title()->text(), QStringLiteral("Learned"));
    // Without a dictionary the title has no count, not even a zero.
    EXPECT_EQ(view.learnedSection()->title()->detail(), nullopt);
    ASSERT_NE(view.learnedSection()->emptyText(), nullptr);
    EXPECT_EQ(view.learnedSection()->emptyText()->text(),
              QStringLiteral("Nothing yet. Correct a word RAVLO gets wrong, and it appears here."));
    EXPECT_TRUE(view.termRows().isEmpty());
    EXPECT_FALSE(view.showsNoted());
    EXPECT_FALSE(view.notedSection()->isVisible());
}

TEST_F(LearnedWordsViewTest, SectionsStandTwentySixApartAsSeen)
{
    // One learned word and one noted word are enough to put both sections and their cards on
    // screen, so each gap can be measured.
    engine->reply("dictionary", dictionaryReply({{QStringLiteral("jason"), QStringLiteral("JSON")}}, 1));
    engine->reply("term_candidates", candidatesReply({{QStringLiteral("kay"), QStringLiteral("Kay")}}));
    LearnedWordsView &view = open();
    openAddRow();
    // What is seen of each part, in the pane: a card's surface, not its shadow's room.
    const auto seen = [&view](const QWidget *widget) {
        return QRect(widget->mapTo(&view, QPoint(0, 0)), widget->size());
    };
    const auto surface = [&](const ui::Card *card) {
        // cardRect() is in the card's own coordinates, so it is moved by the card's place in the
        // pane. Measuring the widget itself would include the room kept for the shadow and make
        // the gaps look too small.
        return card->cardRect().toRect().translated(seen(card).topLeft());
    };
    const QRect header = seen(view.header());
    const QRect add = surface(view.addRow());
    const QRect proof = surface(view.proofCard());
    const QRect learnedTitle = seen(view.learnedSection()->title());
    const QRect learnedCard = surface(view.learnedSection()->card());
    const QRect notedTitle = seen(view.notedSection()->title());
    const QRect notedCard = surface(view.notedSection()->card());

    // QRect::bottom() is the last row inside the rectangle, hence the + 1 in each gap. A header at
    // 0 with a height of 40 has bottom() 39; a part that begins at 66 is 66 - (39 + 1) = 26 below
    // it.
    EXPECT_EQ(header.top(), LearnedWordsView::kTopMargin);
    EXPECT_EQ(add.top() - (header.bottom() + 1), LearnedWordsView::kSectionSpacing);
    EXPECT_EQ(proof.top() - (add.bottom() + 1), LearnedWordsView::kSectionSpacing);
    EXPECT_EQ(learnedTitle.top() - (proof.bottom() + 1), LearnedWordsView::kSectionSpacing);
    EXPECT_EQ(learnedCard.top() - (learnedTitle.bottom() + 1), CardSection::kTitleSpacing);
    EXPECT_EQ(notedTitle.top() - (learnedCard.bottom() + 1), LearnedWordsView::kSectionSpacing);
    EXPECT_EQ(notedCard.top() - (notedTitle.bottom() + 1), CardSection::kTitleSpacing);
    // Everything lines up with the header on the left, the titles 2 further in.
    for (const QRect &r : {add, proof, learnedCard, notedCard})
        EXPECT_EQ(r.left(), header.left());
    EXPECT_EQ(learnedTitle.left(), header.left() + CardSection::kTitleInset);
    EXPECT_EQ(header.left(), LearnedWordsView::kSideMargin);

    // Closing the add row gives its room back: the row fades, then the rest slides up.
    clickOn(view.addToggle());
    advance(1.0);
    // Taken between the two stages. The strict comparison below needs the card to be still lower
    // at this moment than at the end, so it would fail if the room closed in a single step with
    // the fade.
    const int during = surface(view.proofCard()).top();
    advance(1.0);
    EXPECT_LT(surface(view.proofCard()).top(), during);
    // One spacing now separates header and proof card where there were two with the row between
    // them, so the hidden row leaves no extra gap behind.
    EXPECT_EQ(surface(view.proofCard()).top() - (header.bottom() + 1), LearnedWordsView::kSectionSpacing);
}

TEST_F(LearnedWordsViewTest, TheSearchFieldShowsFromNineTermsAndItsQueryGoesWithIt)
{
    // Eight terms is the largest list without a search field; the ninth, below, brings it into the
    // same open pane.
    engine->reply("dictionary", dictionaryReply(numbered(8), 8));
    LearnedWordsView &view = open();
    EXPECT_FALSE(view.searchField()->isVisible());
    EXPECT_EQ(heards(view.termRows()), numberedHeards(8));

    engine->reply("dictionary", dictionaryReply(numbered(9), 9));
    refresh();
    ASSERT_TRUE(view.searchField()->isVisible());
    EXPECT_EQ(view.searchField()->width(), LearnedWordsView::kSearchWidth);
    EXPECT_EQ(view.searchField()->lineEdit()->placeholderText(), QStringLiteral("Find a word"));
    EXPECT_EQ(view.searchField()->symbol(), QStringLiteral("magnifyingglass"));
    // Before the add toggle, 10 apart.
    EXPECT_EQ(view.searchField()->geometry().right() + 1 + LearnedWordsView::kHeaderSpacing,
              view.addToggle()->geometry().left());

    type(view.searchField()->lineEdit(), QStringLiteral("heard3"));
    // The search is live: the rows are already filtered when the last key has been handled, with
    // no waiting in between.
    EXPECT_EQ(heards(view.termRows()), QStringList{"heard3"});

    // Back to eight terms the field hides, and its search with it: every row is listed.
    engine->reply("dictionary", dictionaryReply(numbered(8), 8));
    refresh();
    EXPECT_FALSE(view.searchField()->isVisible());
    // If the query outlived the field, the list would stay cut down to heard3 with no visible
    // field left to clear it in.
    EXPECT_EQ(view.query(), QString());
    EXPECT_EQ(view.searchField()->text(), QString());
    EXPECT_EQ(heards(view.termRows()), numberedHeards(8));

    // Back to nine: the field returns empty and all nine are listed, so the old query was dropped
    // and not merely set aside while the field was hidden.
    engine->reply("dictionary", dictionaryReply(numbered(9), 9));
    refresh();
    EXPECT_EQ(view.searchField()->text(), QString());
    EXPECT_EQ(heards(view.termRows()), numberedHeards(9));
}

TEST_F(LearnedWordsViewTest, TheSearchTrimsSpacesAndTabsAndLooksAtHeardAndMeantOnly)
{
    std::vector<Word> terms = numbered(8);
    // Together the two extra terms test both directions of case folding: "KUBER" has to match the
    // lower-case "kubernetes", and "json" the upper-case "JSON", whose heard form "jason" does not
    // contain it.
    terms.push_back({QStringLiteral("cube and he's"), QStringLiteral("kubernetes")});
    terms.push_back({QStringLiteral("jason"), QStringLiteral("JSON")});
    // Ten terms are listed but 7 are reported active, so the count in the title can be told apart
    // from the number of rows.
    engine->reply("dictionary", dictionaryReply(terms, 7));
    LearnedWordsView &view = open();
    QStringList all;
    for (const Word &w : terms)
        all << w.heard;

    struct Case {
        QString query;
        QStringList rows;
        QString empty; // the empty text, when no row shows
    };
    // "  KUBER  " is trimmed and lower-cased to "kuber", found in "kubernetes"; "\tCUBE AND"
    // becomes "cube and", where the inner space stays and matches the heard text. A query of
    // blanks alone trims to nothing and keeps all ten rows. The message for no match quotes the
    // query untrimmed, so " zebra\t " appears with its blanks.
    const Case cases[] = {
        {QStringLiteral("   "), all, {}},
        {QStringLiteral(" \t "), all, {}},
        {QStringLiteral("  KUBER  "), {"cube and he's"}, {}},
        {QStringLiteral("\tCUBE AND"), {"cube and he's"}, {}},
        {QStringLiteral("json"), {"jason"}, {}},
        // Each term's explanation line reads "Everywhere · fixed 2 times": it is not searched.
        {QStringLiteral("everywhere"), {}, QStringLiteral("No word matches \u201Ceverywhere\u201D.")},
        {QStringLiteral("fixed"), {}, QStringLiteral("No word matches \u201Cfixed\u201D.")},
        {QStringLiteral(" zebra\t "), {}, QStringLiteral("No word matches \u201C zebra\t \u201D.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        retype(view.searchField()->lineEdit(), c.query);
        // The view keeps the query exactly as typed; trimming belongs to the search alone.
        EXPECT_EQ(view.query(), c.query);
        EXPECT_EQ(heards(view.termRows()), c.rows);
        ui::TextBlock *empty = view.learnedSection()->emptyText();
        // There is no empty text while rows are shown, so the null pointer is read as an empty
        // string and compared with the blank `empty` of those cases. It is fetched anew each time
        // because it comes and goes with the rows.
        EXPECT_EQ(empty ? empty->text() : QString(), c.empty);
        // The count is the engine's, not the rows shown.
        EXPECT_EQ(view.learnedSection()->title()->detail(), QStringLiteral("7"));
    }
}

TEST_F(LearnedWordsViewTest, AddSendsBothTextsAsTypedAndClosesTheRowBeforeTheEngineAnswers)
{
    LearnedWordsView &view = open();
    openAddRow();
    EXPECT_TRUE(view.isAdding());
    EXPECT_EQ(view.addToggle()->text(), QStringLiteral("Close"));
    EXPECT_EQ(view.addToggle()->symbol(), QStringLiteral("xmark"));
    AddRow *row = view.addRow();
    EXPECT_EQ(row->heardField()->lineEdit()->placeholderText(), QStringLiteral("What it writes"));
    EXPECT_EQ(row->meantField()->lineEdit()->placeholderText(), QStringLiteral("What you meant"));

    struct Blank {
        QString heard;
        QString meant;
        bool enabled;
    };
    // Both texts must hold something besides spaces and tabs before "Add" is enabled. The last
    // pair shows that blanks around a word do not count against it: " cube " is accepted, and
    // further down it is sent with its spaces.
    const Blank blanks[] = {
        {QString(), QString(), false},
        {QStringLiteral("   "), QStringLiteral("Kubernetes"), false},
        {QStringLiteral("cube"), QStringLiteral("\t \t"), false},
        {QStringLiteral(" \t"), QStringLiteral("  "), false},
        {QStringLiteral(" cube "), QStringLiteral("Kubernetes"), true},
    };
    for (const Blank &b : blanks) {
        SCOPED_TRACE((b.heard + QLatin1Char('|') + b.meant).toStdString());
        retype(row->heardField()->lineEdit(), b.heard);
        retype(row->meantField()->lineEdit(), b.meant);
        EXPECT_EQ(row->addButton()->isEnabled(), b.enabled);
    }
    // A disabled "Add" sends nothing.
    retype(row->heardField()->lineEdit(), QStringLiteral("  "));
    // The meant field still holds "Kubernetes" from the last case, so the blank heard text alone
    // keeps the button disabled. The row staying open shows that the click was not taken as an
    // add.
    clickOn(row->addButton());
    EXPECT_TRUE(view.isAdding());

    engine->reply("dictionary", dictionaryReply({{QStringLiteral(" cube "), QStringLiteral("Kubernetes")}}, 1));
    retype(row->heardField()->lineEdit(), QStringLiteral(" cube "));
    const int lists = candidateLists;
    // The engine holds its answer until the row has been looked at, so that neither it nor the
    // refresh that follows it can come first on a quick machine.
    engine->holdFirst(QStringLiteral("add_term"));
    clickOn(row->addButton());
    // At once, before the engine has answered.
    EXPECT_EQ(row->heard(), QString());
    EXPECT_EQ(row->meant(), QString());
    EXPECT_FALSE(view.isAdding());
    EXPECT_FALSE(view.showsAddRow());
    EXPECT_EQ(view.addToggle()->text(), QStringLiteral("Add a word"));
    // The new word is not put in the list on the pane's own account, even though the row has
    // already closed.
    EXPECT_TRUE(view.termRows().isEmpty());

    ASSERT_TRUE(waitUntil([&] { return engine->holding(); }));
    engine->release();
    waitForRefreshAfter(lists);
    const QJsonObject params = paramsOf(QStringLiteral("add_term"));
    EXPECT_EQ(params.value("heard").toString(), QStringLiteral(" cube "));
    EXPECT_EQ(params.value("meant").toString(), QStringLiteral("Kubernetes"));
    // The word shows once the refreshed dictionary lists it.
    EXPECT_EQ(heards(view.termRows()), QStringList{" cube "});
    advance(1.0);
    // showsAddRow() turned false at the click, but the widget has its fade to run first, so its
    // visibility is checked only after time has been advanced.
    EXPECT_FALSE(row->isVisible());
}

TEST_F(LearnedWordsViewTest, TheAddTextsStayAcrossCloseAndAddClosesEvenWithoutAnEngine)
{
    LearnedWordsView &view = open();
    openAddRow();
    AddRow *row = view.addRow();
    // Both fields are filled but not submitted: closing with the toggle is a pause, and the same
    // AddRow must offer the texts again when reopened.
    type(row->heardField()->lineEdit(), QStringLiteral("post gress"));
    type(row->meantField()->lineEdit(), QStringLiteral("Postgres"));
    clickOn(view.addToggle());
    advance(1.0);
    EXPECT_FALSE(row->isVisible());
    openAddRow();
    EXPECT_EQ(row->heard(), QStringLiteral("post gress"));
    EXPECT_EQ(row->meant(), QStringLiteral("Postgres"));

    // With nobody on the socket the add cannot succeed, yet the row must still clear and close,
    // since it does not wait for an answer. This differs from closing with the toggle, which keeps
    // the texts.
    engine.reset(); // the engine is not running
    clickOn(row->addButton());
    EXPECT_EQ(row->heard(), QString());
    EXPECT_EQ(row->meant(), QString());
    EXPECT_FALSE(view.isAdding());
}

TEST_F(LearnedWordsViewTest, TheSwitchFollowsTheEnginesDictionaryNotTheClick)
{
    struct Case {
        const char *name;
        std::string reply; // to "set_term_enabled"
        bool listedAfter;  // the term's state in the dictionary that follows
    };
    // In the refused case the dictionary that follows still lists the term as on, in the other as
    // off. The switch must end where the dictionary says, whatever was clicked.
    const Case cases[] = {
        {"refused", R"({"ok":false,"error":"no such term"})", true},
        {"done", R"({"ok":true})", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each round starts with the term on, which undoes the reply left over from the round
        // before.
        engine->reply("dictionary", dictionaryReply({{QStringLiteral("jason"), QStringLiteral("JSON"), true}}, 1));
        LearnedWordsView &view = open();
        TermRow *row = view.termRow(QStringLiteral("jason"));
        ASSERT_NE(row, nullptr);
        ui::CalmSwitch *use = row->useSwitch();
        EXPECT_EQ(use->accessibleName(), QStringLiteral("Use JSON"));
        ASSERT_TRUE(use->isOn());

        engine->reply("set_term_enabled", c.reply);
        engine->reply("dictionary",
                      dictionaryReply({{QStringLiteral("jason"), QStringLiteral("JSON"), c.listedAfter}}, 1));
        const int lists = candidateLists;
        // The engine's answer waits until the switch has been looked at: the click only asks.
        engine->holdFirst(QStringLiteral("set_term_enabled"));
        clickOn(use);
        ASSERT_TRUE(waitUntil([&] { return engine->holding(); }));
        // The engine has the request but has not answered, and the switch has not moved.
        EXPECT_TRUE(use->isOn());
        engine->release();
        waitForRefreshAfter(lists);
        const QJsonObject params = paramsOf(QStringLiteral("set_term_enabled"));
        EXPECT_EQ(params.value("heard").toString(), QStringLiteral("jason"));
        // Compared as a JSON value and not with toBool(), which would also give false if the key
        // were missing.
        EXPECT_EQ(params.value("enabled"), QJsonValue(false));

        // The same row shows the term as the engine lists it.
        ASSERT_EQ(view.termRow(QStringLiteral("jason")), row);
        EXPECT_EQ(use->isOn(), c.listedAfter);
        // The switch's state is set at once, but the dot and the dimming move over time, so their
        // end values are read only after the animation.
        advance(1.0);
        if (c.listedAfter) {
            EXPECT_TRUE(looksLike(row->dotColor(), ui::Palette::gold.on(row)));
            EXPECT_EQ(row->substitution()->dimAmount(), 0.0);
        } else {
            // Switched off: a hairline dot, the meant dimmed, and its explanation says so.
            EXPECT_TRUE(looksLike(row->dotColor(), ui::Palette::hairline.on(row)));
            EXPECT_EQ(row->substitution()->dimAmount(), 1.0);
            EXPECT_TRUE(row->description()->text().startsWith(QStringLiteral("Switched off")));
        }
        // Ends this round's pane and whatever it still has under way before the next case sets new
        // replies, so that nothing from one case is counted in the other.
        pane.reset();
        waitForPools();
        settle();
    }
}

TEST_F(LearnedWordsViewTest, TheForgetButtonShowsAndTakesClicksOnlyUnderThePointer)
{
    engine->reply("dictionary", dictionaryReply({{QStringLiteral("jason"), QStringLiteral("JSON")},
                                                 {QStringLiteral("kay"), QStringLiteral("Kay")}},
                                                2));
    LearnedWordsView &view = open();
    TermRow *row = view.termRow(QStringLiteral("kay"));
    ASSERT_NE(row, nullptr);
    ui::IconButton *forget = row->forgetButton();
    EXPECT_EQ(forget->accessibleName(), QStringLiteral("Forget Kay"));
    EXPECT_EQ(forget->help(), QStringLiteral("Forget this word"));
    EXPECT_EQ(forget->symbol(), QStringLiteral("xmark"));
    EXPECT_EQ(forget->buttonSize(), TermRow::kForgetSize);
    // Attached before the first click, so it records each time this row asks to forget.
    QSignalSpy asked(row, &TermRow::forgetRequested);

    // Not hovered: invisible, in its place, and a click there falls through to the row.
    EXPECT_EQ(row->forgetOpacity(), 0.0);
    EXPECT_TRUE(forget->isVisible());
    // Remembered to show that the button keeps its place: the same rectangle is checked for ink,
    // for clicks and for geometry, first without the pointer and then with it.
    const QRect place = forget->geometry();
    EXPECT_FALSE(inkExtent(render(*row), place, Qt::Horizontal));
    // What a click there would reach, were the pointer there without having entered the row (a
    // row scrolled under a resting pointer): not the button.
    EXPECT_NE(row->childAt(place.center()), forget);

    pointerEnter(*row);
    advance(1.0);
    EXPECT_TRUE(row->isHovering());
    // Exactly 1.0, because the time advanced is long enough for the fade to end.
    EXPECT_EQ(row->forgetOpacity(), 1.0);
    EXPECT_EQ(forget->geometry(), place);
    EXPECT_TRUE(inkExtent(render(*row), place, Qt::Horizontal));
    EXPECT_EQ(row->childAt(place.center()), forget);
    // Only the hovered row shows its button.
    EXPECT_EQ(view.termRow(QStringLiteral("jason"))->forgetOpacity(), 0.0);

    // The list without "kay" is ready before the click, so the refresh after the removal drops the
    // row.
    engine->reply("dictionary", dictionaryReply({{QStringLiteral("jason"), QStringLiteral("JSON")}}, 1));
    const int lists = candidateLists;
    clickOn(forget);
    // Fatal, because the next line reads the first recorded signal and there must be one. It is
    // read before the refresh, which takes the row away.
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.first().first().toString(), QStringLiteral("kay"));
    waitForRefreshAfter(lists);
    EXPECT_EQ(paramsOf(QStringLiteral("remove_term")).value("heard").toString(), QStringLiteral("kay"));
    EXPECT_EQ(heards(view.termRows()), QStringList{"jason"});

    pointerLeave(*view.termRow(QStringLiteral("jason")));
    advance(1.0);
    EXPECT_EQ(view.termRow(QStringLiteral("jason"))->forgetOpacity(), 0.0);
}

TEST_F(LearnedWordsViewTest, NotedWordsListTheFirstSixAndLearnItAddsThePair)
{
    // Ten noted words against a list that shows six, so noted6 to noted9 must be left out and the
    // first six keep the engine's order.
    std::vector<Word> ten;
    for (int i = 0; i < 10; ++i)
        ten.push_back({QStringLiteral("noted%1").arg(i), QStringLiteral("Noted%1").arg(i)});
    engine->reply("term_candidates", candidatesReply(ten, {QStringLiteral("meeting"), QStringLiteral("agenda")}));
    LearnedWordsView &view = open();
    ASSERT_TRUE(view.showsNoted());
    EXPECT_TRUE(view.notedSection()->isVisible());
    EXPECT_EQ(heards(view.candidateRows()), QStringList({"noted0", "noted1", "noted2", "noted3", "noted4", "noted5"}));
    CandidateRow *row = view.candidateRow(QStringLiteral("noted2"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->place()->text(), QStringLiteral("Corrected once, beside \u201Cmeeting\u201D or \u201Cagenda\u201D"));
    EXPECT_EQ(row->substitution()->dimAmount(), 0.0);
    EXPECT_EQ(row->learnButton()->text(), QStringLiteral("Learn it"));
    EXPECT_EQ(row->learnButton()->toolTip(), QStringLiteral("Learn it now, without waiting to see it again"));

    // From here on the engine has no candidates left, so the refresh that follows the add empties
    // the section.
    engine->reply("term_candidates", candidatesReply({}));
    const int lists = candidateLists;
    clickOn(row->learnButton());
    waitForRefreshAfter(lists);
    // "Learn it" sends the same operation as the add row, with the pair as the engine noted it.
    const QJsonObject params = paramsOf(QStringLiteral("add_term"));
    EXPECT_EQ(params.value("heard").toString(), QStringLiteral("noted2"));
    EXPECT_EQ(params.value("meant").toString(), QStringLiteral("Noted2"));

    // None left: the section goes.
    EXPECT_FALSE(view.showsNoted());
    advance(1.0);
    EXPECT_FALSE(view.notedSection()->isVisible());
    EXPECT_TRUE(view.candidateRows().isEmpty());
}

TEST_F(LearnedWordsViewTest, ANotedWordWithoutContextReadsCorrectedOnce)
{
    engine->reply("term_candidates", candidatesReply({{QStringLiteral("kay"), QStringLiteral("Kay")}}));
    LearnedWordsView &view = open();
    ASSERT_NE(view.candidateRow(QStringLiteral("kay")), nullptr);
    EXPECT_EQ(view.candidateRow(QStringLiteral("kay"))->place()->text(), QStringLiteral("Corrected once"));
}

TEST_F(LearnedWordsViewTest, PreviewDataIsShownWithoutAsking)
{
    const WeeklySeries weeks{6.0, nullopt, 4.5, 3.0};
    const CheckedOnYourWords check{0.2, 0.15, 1234, nullopt};
    // The engine's weeks differ from the preview's, so an answer that slipped into a preview would
    // be noticed.
    engine->reply("accuracy", R"({"ok":true,"weeks":[{"per_hundred":9.0},{"per_hundred":8.0}]})");
    struct Case {
        const char *name;
        std::optional<WeeklySeries> previewWeeks;
        std::optional<CheckedOnYourWords> previewChecked;
        bool asks;
        LearningProof shown;
    };
    // Weeks decide whether the pane is a preview. With them, the given data is shown as it is,
    // with or without a check. With a check alone, that check is dropped too: the weeks 9.0 and
    // 8.0 come from the engine and the check stays empty, although one was passed in.
    const Case cases[] = {
        {"weeks and check", weeks, check, false, {weeks, check}},
        {"weeks alone", weeks, nullopt, false, {weeks, nullopt}},
        // A check without weeks is no preview: the engine is asked.
        {"check alone", nullopt, check, true, {{9.0, 8.0}, nullopt}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int asked = engine->count("accuracy") + engine->count("aes_status");
        LearnedWordsView &view = open(c.previewWeeks, c.previewChecked);
        // Only the asking case has a reply to wait for. The others go straight on to waiting out
        // the pools, so that a request sent by mistake would have been counted by the time of the
        // check.
        if (c.asks) {
            ASSERT_TRUE(waitUntil([&] { return view.proof() == c.shown; }));
        }
        waitForPools();
        settle();
        EXPECT_EQ(engine->count("accuracy") + engine->count("aes_status") > asked, c.asks);
        EXPECT_EQ(view.proof(), c.shown);
        EXPECT_EQ(view.proofCard()->proof(), c.shown);
        pane.reset();
    }
}

TEST_F(LearnedWordsViewTest, TheProofCardTakesTheWeeksAndTheCheckAndLaterRepliesReplaceThem)
{
    // The middle week is null and must arrive as a gap, neither dropped nor turned into zero.
    engine->reply("accuracy", R"({"ok":true,"weeks":[{"per_hundred":4.2},{"per_hundred":null},{"per_hundred":2.5}]})");
    engine->reply("aes_status", R"({"ok":true,"latest":{"finished_at":1781085600,"result":{"corrected_held_out":)"
                                R"({"model_alone":{"wer":0.2},"after":{"wer":0.15,"words":1234}}}}})");
    LearnedWordsView &view = open();
    ASSERT_TRUE(waitUntil([&] { return view.proof().checked.has_value(); }));
    EXPECT_EQ(view.proof().weeks, (WeeklySeries{4.2, nullopt, 2.5}));
    EXPECT_EQ(view.proof().checked->words, 1234);
    ProofCard *card = view.proofCard();
    EXPECT_TRUE(card->showsHeldOut());
    EXPECT_TRUE(card->showsChart());
    // Three entries, so the first lies 3 weeks back: the week without a value counts as well.
    EXPECT_EQ(card->weeksAgo(), QStringLiteral("3 weeks ago"));

    // Shown again: a failed "accuracy" keeps the weeks, an answer without a check clears it.
    engine->reply("accuracy", R"({"ok":false,"error":"busy"})");
    engine->reply("aes_status", R"({"ok":true})");
    // Hiding and showing the same pane makes it ask again, now with the replies set just above.
    view.hide();
    view.show();
    // The check disappearing is the sign that the second round of answers has arrived.
    ASSERT_TRUE(waitUntil([&] { return !view.proof().checked.has_value(); }));
    EXPECT_EQ(view.proof().weeks, (WeeklySeries{4.2, nullopt, 2.5}));
    EXPECT_FALSE(card->showsHeldOut());
    // The caption runs from the first week to the last, 4.2 to 2.5, and passes over the gap
    // between them.
    EXPECT_EQ(card->caption(), QStringLiteral("4.2 → 2.5, week by week"));
}

TEST_F(LearnedWordsViewTest, RepliesAfterThePaneIsGoneTouchNothing)
{
    engine->reply("dictionary", dictionaryReply({{QStringLiteral("jason"), QStringLiteral("JSON")}}, 1));
    engine->reply("accuracy", R"({"ok":true,"weeks":[{"per_hundred":4.2},{"per_hundred":2.5}]})");
    engine->reply("aes_status", R"({"ok":true,"latest":{"result":{"corrected_held_out":)"
                                R"({"model_alone":{"wer":0.2},"after":{"wer":0.15,"words":1234}}}}})");
    // Built here and not with open(), which would wait for the first refresh; the pane has to be
    // destroyed while its requests are still out.
    auto view = std::make_unique<LearnedWordsView>(*state, *vocabulary);
    view->resize(736, 660);
    view->show(); // the refresh and both proof requests go out
    // QPointer turns null when its object is destroyed, so it can be checked safely after the pane
    // has gone.
    QPointer<ProofCard> card = view->proofCard();
    view.reset();
    EXPECT_TRUE(card.isNull());

    // Every round trip ends and hands its reply to the GUI thread; then one more request, whose
    // reply is handled after theirs.
    waitForPools();
    bool after = false;
    // The context object of the continuation; it stands in for the pane, which can no longer
    // receive anything.
    QObject probe;
    continueOn(state->requests().request(QStringLiteral("status"), {}), &probe,
               [&](const EngineRequests::Reply<JSONValue::Object> &) { after = true; });
    ASSERT_TRUE(waitUntil([&] { return after; }));
    // The requests did go out; without this the test could pass with no reply ever having been on
    // its way.
    EXPECT_GE(engine->count("accuracy"), 1);
    EXPECT_GE(engine->count("aes_status"), 1);
    // The refresh belongs to the vocabulary, which is still there.
    ASSERT_TRUE(waitUntil([&] { return vocabulary->dictionary().has_value(); }));
    EXPECT_EQ(vocabulary->dictionary()->terms.front().meant, QStringLiteral("JSON"));
}

} // namespace
} // namespace ravlo::shell
