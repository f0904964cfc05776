/*
 * Decodes the dictionary reply and its terms from a JsonReader, and turns a term's flags into the
 * one line that explains it to the user. The optional flags stay unset when the reply lacks them,
 * and description relies on that difference.
 */
#include "DictionaryReply.h"

#include "JsonReader.h"

#include <QChar>
#include <QStringList>

namespace ravlo {
namespace {

bool hasUpperCase(const QString &text)
{
    // Goes by whole code points, so a capital stored as a surrogate pair is recognised too.
    for (const char32_t codePoint : text.toUcs4()) {
        if (QChar::isUpper(codePoint))
            return true;
    }
    return false;
}

} // namespace

QString DictionaryTerm::quotedWords(const std::vector<QString> &context)
{
    QStringList quoted;
    // Words after the second are left out: a, b and c give “a” or “b”, and an empty list gives an
    // empty string.
    for (std::size_t i = 0; i < context.size() && i < 2; ++i)
        quoted.append(QStringLiteral("\u201C%1\u201D").arg(context[i]));
    return quoted.join(QStringLiteral(" or "));
}

QString DictionaryTerm::description() const
{
    // The first matching test wins, so the order is a ranking: a pinned term that is switched off
    // reads "Switched off". An unset live, capitals or gated equals neither true nor false and
    // falls through to the next test.
    QString base;
    if (!enabled)
        base = QStringLiteral("Switched off");
    else if (live == false)
        base = QStringLiteral("Changed back by you, so not used");
    else if (pinned)
        base = QStringLiteral("Added by you, everywhere");
    else if (capitals == true)
        base = QStringLiteral("Capitals, the way you write it");
    else if (gated == true)
        base = context && !context->empty() ? QStringLiteral("Only beside ") + quotedWords(*context)
                                            : QStringLiteral("Only beside the words it was heard with");
    else if (hasUpperCase(meant))
        base = QStringLiteral("A name, everywhere");
    else
        base = QStringLiteral("Everywhere");

    // A count of 3 adds "fixed 3 times", while 0 or 1 adds nothing; pinned terms never show a
    // count.
    if (!pinned && count > 1)
        base += QStringLiteral(" \u00B7 fixed %1 times").arg(count);
    return base;
}

DictionaryTerm DictionaryTerm::read(JsonReader &reader)
{
    DictionaryTerm term;
    term.heard = reader.requiredString("heard");
    term.meant = reader.requiredString("meant");
    term.count = reader.requiredInteger("count");
    term.pinned = reader.requiredBool("pinned");
    term.enabled = reader.requiredBool("enabled");
    term.reason = reader.requiredString("reason");
    term.live = reader.optionalBool("live");
    term.gated = reader.optionalBool("gated");
    term.context = reader.optionalList<QString>("context");
    term.capitals = reader.optionalBool("capitals");
    return term;
}

DictionaryReply DictionaryReply::read(JsonReader &reader)
{
    DictionaryReply reply;
    reply.terms = reader.requiredList<DictionaryTerm>("terms");
    reply.active = reader.requiredInteger("active");
    return reply;
}

} // namespace ravlo
