/*
 * Passes the transcript through a chain of string steps, each taking the previous one's result:
 * trimming, spoken commands, plain typography, full stops, then the joins to the text before and
 * after the caret. The small predicates at the end decide the joins by looking at one character on
 * each side. Steps depend on their order, so moving one changes the result.
 */
#include "TextFormatter.h"

#include "text/CodePoints.h"
#include "text/TextClusters.h"

#include <QRegularExpression>
#include <QSet>

namespace ravlo {
namespace {

// An empty string counts as no white space, and it is tested first so that no code point is asked
// of it.
bool isWhiteSpace(const QString &character)
{
    return !character.isEmpty() && QChar::isSpace(CodePoints::first(character));
}

// Symbols are a separate Unicode category, so "$" and "+" are not punctuation here.
bool isPunctuation(char32_t codePoint)
{
    switch (QChar::category(codePoint)) {
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
        return true;
    default:
        return false;
    }
}

// The text up to (not including) its first white-space character.
QString firstWord(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Looking at single UTF-16 units is enough, because no white-space character needs a
        // surrogate pair.
        if (text.at(i).isSpace())
            return text.left(i);
    }
    return text;
}

} // namespace

QString TextFormatter::format(const QString &text, const Context &context, bool applyCommands)
{
    // Trimming comes before the commands: a "new line" spoken alone becomes "\n", which a later
    // trim would remove.
    QString result = text.trimmed();
    if (result.isEmpty())
        return {};
    if (applyCommands)
        result = applySpokenCommands(result);
    // An unknown field kind equals neither name, so the typography stays as it is.
    if (context.fieldKind == QLatin1String("terminal") || context.fieldKind == QLatin1String("code"))
        result = plainTypography(result);
    // Runs after plainTypography(), which has by then turned an ellipsis character into three full
    // stops: "ls…" becomes "ls..." and then "ls".
    if (context.fieldKind == QLatin1String("terminal"))
        result = withoutEndFullStops(result);
    result = joinToPreceding(result, context.textBeforeCursor);
    if (needsSpaceAfter(result, context.textAfterCursor))
        result += QLatin1Char(' ');
    return result;
}

// Whole words only ("newline" and "renew lines" stay), in any case; the blanks around a
// command stay as they are.
QString TextFormatter::applySpokenCommands(const QString &text)
{
    // Without Unicode properties an accented letter would count as a word boundary, and "new
    // lineé" would match.
    constexpr auto options = QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;
    static const QRegularExpression newLine(QStringLiteral("\\bnew line\\b"), options);
    static const QRegularExpression newParagraph(QStringLiteral("\\bnew paragraph\\b"), options);
    QString result = text;
    result.replace(newLine, QStringLiteral("\n"));
    result.replace(newParagraph, QStringLiteral("\n\n"));
    return result;
}

// Curly quotes, the em dash and the ellipsis as a terminal or a compiler reads them.
QString TextFormatter::plainTypography(const QString &text)
{
    QString result = text;
    result.replace(QChar(0x201C), QLatin1Char('"'));
    result.replace(QChar(0x201D), QLatin1Char('"'));
    result.replace(QChar(0x2018), QLatin1Char('\''));
    result.replace(QChar(0x2019), QLatin1Char('\''));
    result.replace(QChar(0x2014), QLatin1String("--"));
    result.replace(QChar(0x2026), QLatin1String("..."));
    return result;
}

// A full stop at the end of a shell command would become part of it.
QString TextFormatter::withoutEndFullStops(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == QLatin1Char('.'))
        ++begin;
    while (end > begin && text.at(end - 1) == QLatin1Char('.'))
        --end;
    return text.mid(begin, end - begin);
}

QString TextFormatter::joinToPreceding(const QString &text, const std::optional<QString> &before)
{
    // Unknown and empty text before the caret are treated alike: no blank is added and the capital
    // stays.
    if (!before || before->isEmpty())
        return text;
    const QString last = TextClusters::last(*before, 1);
    QString result = text;
    // A "\r\n" pair is a single grapheme cluster and differs from the "\n" that endsSentence()
    // knows, so the line end is also tested on the text itself. The lowering must come before the
    // blank is prepended, because it examines the first character. After "Hello there", "However
    // it works" becomes "however it works" and then " however it works".
    if (!endsSentence(last) && !before->endsWith(QLatin1Char('\n')))
        result = lowerContinuationWord(result);
    if (needsSpaceBefore(result, last))
        result.prepend(QLatin1Char(' '));
    return result;
}

// "However, ..." -> "however, ...": only the first character changes.
QString TextFormatter::lowerContinuationWord(const QString &text)
{
    const QString first = TextClusters::first(text, 1);
    if (first.isEmpty() || !QChar::isUpper(CodePoints::first(first)))
        return text;
    // Trimming the punctuation lets "However," match the bare word in the set, which is in lower
    // case.
    if (!isContinuationWord(CodePoints::trimmed(firstWord(text), isPunctuation).toLower()))
        return text;
    // The rest starts at the cluster's own length, since one character can take several UTF-16
    // units.
    return first.toLower() + text.mid(first.size());
}

bool TextFormatter::needsSpaceBefore(const QString &text, const QString &last)
{
    if (isWhiteSpace(last))
        return false;
    // A blank before a line break would be left hanging at the end of the previous line.
    if (text.startsWith(QLatin1Char('\n')))
        return false;
    if (opensSomething(last))
        return false;
    // Openers are looked for in the text before the caret, glued characters at the start of the
    // new text: after "word", ", and" gets no blank but "and" does.
    return !glued(TextClusters::first(text, 1));
}

bool TextFormatter::needsSpaceAfter(const QString &text, const std::optional<QString> &after)
{
    if (!after || after->isEmpty() || text.isEmpty())
        return false;
    // Only a letter or number after the caret calls for a blank: "big" before "red" becomes "big
    // ", but before ", red" it stays "big". Reading a whole code point also covers letters outside
    // the basic plane.
    const char32_t next = CodePoints::first(*after);
    if (!QChar::isLetter(next) && !QChar::isNumber(next))
        return false;
    const QString last = TextClusters::last(text, 1);
    return !isWhiteSpace(last) && !opensSomething(last);
}

bool TextFormatter::isContinuationWord(const QString &word)
{
    static const QSet<QString> words = {
        QStringLiteral("and"),       QStringLiteral("but"),       QStringLiteral("so"),
        QStringLiteral("or"),        QStringLiteral("then"),      QStringLiteral("also"),
        QStringLiteral("however"),   QStringLiteral("although"),  QStringLiteral("because"),
        QStringLiteral("which"),     QStringLiteral("while"),     QStringLiteral("though"),
        QStringLiteral("yet"),       QStringLiteral("plus"),      QStringLiteral("still"),
        QStringLiteral("otherwise"), QStringLiteral("meanwhile"), QStringLiteral("therefore"),
        QStringLiteral("besides"),   QStringLiteral("anyway"),
    };
    return words.contains(word);
}

// Characters after which no blank is put.
bool TextFormatter::opensSomething(const QString &character)
{
    // Of the curly quotes only the opening ones, U+201C and U+2018, are listed, so a blank can
    // still follow a closing one.
    static const QSet<QString> characters = {
        QStringLiteral("("),    QStringLiteral("["),    QStringLiteral("{"),    QStringLiteral("\""),
        QString(QChar(0x201C)), QString(QChar(0x2018)), QStringLiteral("/"),    QStringLiteral("@"),
        QStringLiteral("#"),    QStringLiteral("-"),    QString(QChar(0x2014)),
    };
    return characters.contains(character);
}

// Characters that attach to the text before them without a blank.
bool TextFormatter::glued(const QString &character)
{
    static const QSet<QString> characters = {
        QStringLiteral(","), QStringLiteral("."), QStringLiteral(";"), QStringLiteral(":"), QStringLiteral("!"),
        QStringLiteral("?"), QStringLiteral(")"), QStringLiteral("]"), QStringLiteral("}"),
    };
    return characters.contains(character);
}

bool TextFormatter::endsSentence(const QString &character)
{
    // A colon counts as an end too: directly after "Note:", "However" keeps its capital.
    static const QSet<QString> characters = {
        QStringLiteral("."), QStringLiteral("!"), QStringLiteral("?"), QStringLiteral("\n"), QStringLiteral(":"),
    };
    return characters.contains(character);
}

} // namespace ravlo
