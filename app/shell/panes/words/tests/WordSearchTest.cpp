// The search over the learned words and the add row's blank rule, as tables.
#include <shell/panes/words/WordSearch.h>

#include <QLocale>
#include <QStringList>

#include <gtest/gtest.h>

namespace ravlo::shell {
namespace {

DictionaryTerm term(const QString &heard, const QString &meant, const QString &reason = {})
{
    DictionaryTerm made;
    made.heard = heard;
    made.meant = meant;
    made.reason = reason;
    made.enabled = true;
    return made;
}

QStringList meants(const std::vector<DictionaryTerm> &terms)
{
    QStringList out;
    for (const DictionaryTerm &t : terms)
        out << t.meant;
    return out;
}

TEST(WordSearch, TrimsSpacesAndTabsAtTheEndsOnly)
{
    struct Case {
        QString text;
        QString trimmed;
        bool blank;
    };
    const Case cases[] = {
        {QString(), QString(), true},
        {QStringLiteral("   "), QString(), true},
        {QStringLiteral("\t \t"), QString(), true},
        {QStringLiteral("  Kay \t"), QStringLiteral("Kay"), false},
        {QStringLiteral(" two words "), QStringLiteral("two words"), false},
        // Line breaks are not trimmed: a field holding one is not blank.
        {QStringLiteral("\n"), QStringLiteral("\n"), false},
        {QStringLiteral(" \nKay\n "), QStringLiteral("\nKay\n"), false},
        // Nor is any other white space.
        {QStringLiteral("\u00A0"), QStringLiteral("\u00A0"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(words::trimmedBlanks(c.text), c.trimmed);
        EXPECT_EQ(words::isBlank(c.text), c.blank);
    }
}

TEST(WordSearch, MatchesTheTrimmedLowerCasedQueryInHeardOrMeantOnly)
{
    const std::vector<DictionaryTerm> terms{
        term(QStringLiteral("cube and he's"), QStringLiteral("Kubernetes")),
        term(QStringLiteral("jason"), QStringLiteral("JSON")),
        term(QStringLiteral("post gress"), QStringLiteral("Postgres"), QStringLiteral("kube")),
    };
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    struct Case {
        QString query;
        QStringList found;
    };
    const Case cases[] = {
        {QString(), {"Kubernetes", "JSON", "Postgres"}},
        {QStringLiteral("   "), {"Kubernetes", "JSON", "Postgres"}},
        {QStringLiteral(" \t "), {"Kubernetes", "JSON", "Postgres"}},
        {QStringLiteral("  KUBE\t"), {"Kubernetes"}}, // not the term whose reason says "kube"
        {QStringLiteral("json"), {"JSON"}},
        {QStringLiteral("SON"), {"JSON"}},
        {QStringLiteral("GRESS"), {"Postgres"}}, // in heard
        {QStringLiteral("e"), {"Kubernetes", "Postgres"}},
        {QStringLiteral("everywhere"), {}}, // the explanation line is not searched
        {QStringLiteral("cube and"), {"Kubernetes"}},
        {QStringLiteral("cube  and"), {}}, // inner spaces stay
        {QStringLiteral("\njason"), {}},   // a line break is part of the query
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        EXPECT_EQ(meants(words::matching(terms, c.query, english)), c.found);
    }
}

TEST(WordSearch, CaseFollowsTheLocale)
{
    // In Turkish the capital I is the capital of the dotless ı.
    const std::vector<DictionaryTerm> terms{term(QStringLiteral("irmak"), QStringLiteral("IRMAK"))};
    EXPECT_EQ(meants(words::matching(terms, QStringLiteral("ırmak"), QLocale(QLocale::Turkish))), QStringList{"IRMAK"});
    EXPECT_EQ(meants(words::matching(terms, QStringLiteral("ırmak"), QLocale(QLocale::English))), QStringList{});
}

} // namespace
} // namespace ravlo::shell
