#include "services/analytics/Allowed.h"
#include "services/analytics/Event.h"
#include "services/analytics/EventObject.h"

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

namespace ravlo::analytics {
namespace {

using Sections = std::map<QString, QStringList>; // section title -> its lines

// The golden file's sections: "[title]" starts one, "#" lines and blank lines are skipped.
Sections readGolden()
{
    QFile file(QStringLiteral(RAVLO_VOCABULARY_GOLDEN));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        ADD_FAILURE() << "cannot read " << RAVLO_VOCABULARY_GOLDEN;
        return {};
    }
    Sections sections;
    QString current;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            current = line.mid(1, line.size() - 2);
            sections[current];
            continue;
        }
        EXPECT_FALSE(current.isEmpty()) << "a name before the first section: " << line.toStdString();
        sections[current].append(line);
    }
    return sections;
}

QStringList sorted(QStringList lines)
{
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The lines of a section as one text, for a readable failure.
std::string text(const QStringList &lines)
{
    return lines.join(u'\n').toStdString();
}

QStringList linesOf(const std::set<QString> &set)
{
    return QStringList(set.begin(), set.end());
}

// What the code holds, in the golden file's form.
Sections heldByTheCode()
{
    QStringList events;
    for (const Event event : allEvents())
        events.append(eventName(event));
    const QStringList own = {
        QStringLiteral("event ") + EventObject::createAliasEvent(),
        QStringLiteral("member ") + EventObject::aliasMember(),
        QStringLiteral("member ") + EventObject::distinctIdMember(),
        QStringLiteral("member ") + EventObject::eventMember(),
        QStringLiteral("member ") + EventObject::propertiesMember(),
        QStringLiteral("member ") + EventObject::timestampMember(),
        QStringLiteral("property ") + EventObject::libraryProperty() + QStringLiteral(" = ") +
            EventObject::libraryName(),
    };
    return {{QStringLiteral("events"), sorted(events)},
            {QStringLiteral("property keys"), linesOf(Allowed::keys())},
            {QStringLiteral("text values"), linesOf(Allowed::values())},
            {QStringLiteral("written by the client itself"), sorted(own)}};
}

// The names that one list has and the other lacks, for a readable failure.
QString difference(const QStringList &golden, const QStringList &code)
{
    QStringList missing, extra;
    for (const QString &name : golden)
        if (!code.contains(name))
            missing.append(name);
    for (const QString &name : code)
        if (!golden.contains(name))
            extra.append(name);
    return QStringLiteral("only in the golden file: ") + missing.join(u", ") + QStringLiteral("; only in the code: ") +
           extra.join(u", ");
}

// Every event name, key and value the code holds is the golden file's, section by section, and
// the file keeps each section sorted, so that a change of a name is one visible line.
TEST(VocabularyTest, HoldsExactlyTheNamesOfTheGoldenFile)
{
    const Sections golden = readGolden();
    const Sections code = heldByTheCode();
    QStringList goldenTitles, codeTitles;
    for (const auto &[title, lines] : golden)
        goldenTitles.append(title);
    for (const auto &[title, lines] : code)
        codeTitles.append(title);
    ASSERT_EQ(text(goldenTitles), text(codeTitles));
    for (const auto &[title, lines] : golden) {
        SCOPED_TRACE(title.toStdString());
        EXPECT_TRUE(lines == sorted(lines)) << "the golden file's section is not sorted";
        EXPECT_TRUE(sorted(lines) == code.at(title)) << difference(lines, code.at(title)).toStdString();
    }
}

// The numbers of the vocabulary's lists, and one name per event: no two events share a name,
// and a name is plain (lower case, digits and underscores), as the service's dashboards key on it.
TEST(VocabularyTest, GivesEachEventItsOwnNameAndHasTheListedSizes)
{
    EXPECT_EQ(allEvents().size(), 35u);
    EXPECT_EQ(Allowed::keys().size(), 37u);
    EXPECT_EQ(Allowed::values().size(), 99u);

    std::set<QString> names;
    for (const Event event : allEvents()) {
        const QString name = eventName(event);
        EXPECT_TRUE(names.insert(name).second) << "two events are named " << name.toStdString();
        EXPECT_TRUE(std::all_of(name.begin(), name.end(), [](QChar c) {
            return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_';
        })) << name.toStdString();
    }
    EXPECT_EQ(eventName(Event::appLaunched), QStringLiteral("app_launched"));
    EXPECT_EQ(eventName(Event::unexpectedError), QStringLiteral("unexpected_error"));
    EXPECT_EQ(names.count(EventObject::createAliasEvent()), 0u); // the client's own, not an Event
}

} // namespace
} // namespace ravlo::analytics
