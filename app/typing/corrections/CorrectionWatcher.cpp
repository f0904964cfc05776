#include "CorrectionWatcher.h"

#include "access/Accessibility.h"
#include "clock/Clock.h"
#include "base/Log.h"
#include "text/CodePoints.h"
#include "text/TextClusters.h"
#include "typing/insertion/AccessibilityContext.h"

#include <QHash>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cstdlib>
#include <deque>

namespace ravlo {
namespace {

using Range = CorrectionWatcher::Range;

bool isWhiteSpace(char32_t codePoint)
{
    return QChar::isSpace(codePoint);
}

// Below this code unit every unit is a character of its own (no combining mark, no surrogate,
// nothing that joins its neighbours), except a CR followed by an LF, both white space; a text
// of such units needs no grapheme segmentation to be split into words, and its words are
// already canonically composed.
constexpr char16_t kFirstJoiningUnit = 0x0300;

bool onlySimpleUnits(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar unit) { return unit.unicode() < kFirstJoiningUnit; });
}

// The character (grapheme cluster) boundaries of `text`: 0, ..., text.size().
std::vector<qsizetype> characterBoundaries(const QString &text)
{
    std::vector<qsizetype> boundaries{0};
    if (text.isEmpty())
        return boundaries;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype next = finder.toNextBoundary(); next > 0; next = finder.toNextBoundary())
        boundaries.push_back(next);
    return boundaries;
}

// The code point that starts at `position` of `text`.
char32_t codePointAt(const QString &text, qsizetype position)
{
    const QChar unit = text.at(position);
    if (unit.isHighSurrogate() && position + 1 < text.size() && text.at(position + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(unit, text.at(position + 1));
    return unit.unicode();
}

// The search form of one character: canonically composed for exact matching; for loose
// matching with its quotes folded, its marks dropped and its case folded.
QString searchKey(const QString &character, CorrectionWatcher::Matching matching)
{
    if (matching == CorrectionWatcher::Matching::exact)
        return character.normalized(QString::NormalizationForm_C);
    QString base;
    for (const char32_t codePoint :
         CorrectionWatcher::fold(character).normalized(QString::NormalizationForm_D).toUcs4()) {
        if (QChar::category(codePoint) != QChar::Mark_NonSpacing)
            base.append(QString::fromUcs4(&codePoint, 1));
    }
    return base.toCaseFolded();
}

// A text in search form, character by character, so that a match in the keys can be carried
// back to whole characters of the text.
struct SearchText {
    QString keys;
    std::vector<qsizetype> keyStarts;  // where each character's key starts in `keys`, then keys.size()
    std::vector<qsizetype> textStarts; // where each character starts in the text, then text.size()

    SearchText(const QString &text, CorrectionWatcher::Matching matching) : textStarts(characterBoundaries(text))
    {
        for (std::size_t c = 0; c + 1 < textStarts.size(); ++c) {
            keyStarts.push_back(keys.size());
            keys += searchKey(text.mid(textStarts[c], textStarts[c + 1] - textStarts[c]), matching);
        }
        keyStarts.push_back(keys.size());
    }

    // The character that starts at key offset `offset`, or none when it falls inside one.
    std::optional<std::size_t> characterAt(qsizetype offset) const
    {
        const auto found = std::lower_bound(keyStarts.begin(), keyStarts.end(), offset);
        if (found == keyStarts.end() || *found != offset)
            return std::nullopt;
        return static_cast<std::size_t>(found - keyStarts.begin());
    }
};

// Longest-common-subsequence lengths of before[b0, b1) against every prefix of
// after[a0, a1): lengths[k] for after[a0, a0 + k).
void prefixLengths(const std::vector<int> &before, qsizetype b0, qsizetype b1, const std::vector<int> &after,
                   qsizetype a0, qsizetype a1, std::vector<int> &lengths)
{
    lengths.assign(a1 - a0 + 1, 0);
    for (qsizetype i = b0; i < b1; ++i) {
        int diagonal = 0;
        for (qsizetype k = 1; k <= a1 - a0; ++k) {
            const int above = lengths[k];
            lengths[k] = before[i] == after[a0 + k - 1] ? diagonal + 1 : std::max(above, lengths[k - 1]);
            diagonal = above;
        }
    }
}

// The same for suffixes: lengths[k] for before[b0, b1) against after[a0 + k, a1).
void suffixLengths(const std::vector<int> &before, qsizetype b0, qsizetype b1, const std::vector<int> &after,
                   qsizetype a0, qsizetype a1, std::vector<int> &lengths)
{
    const qsizetype width = a1 - a0;
    lengths.assign(width + 1, 0);
    for (qsizetype i = b1 - 1; i >= b0; --i) {
        int diagonal = 0;
        for (qsizetype k = width - 1; k >= 0; --k) {
            const int below = lengths[k];
            lengths[k] = before[i] == after[a0 + k] ? diagonal + 1 : std::max(below, lengths[k + 1]);
            diagonal = below;
        }
    }
}

// Hirschberg's divide and conquer over the edit graph of before[b0, b1) and after[a0, a1).
// The walk that removes whenever it may and then matches whenever it may is the leftmost of
// the shortest paths, so at the middle row it crosses at the smallest column that lies on a
// shortest path; splitting there keeps both halves on that same walk.
class Hirschberg {
public:
    Hirschberg(const std::vector<int> &before, const std::vector<int> &after, CorrectionWatcher::WordDifference &out)
        : before_(before), after_(after), out_(out)
    {}

    void solve(qsizetype b0, qsizetype b1, qsizetype a0, qsizetype a1)
    {
        if (b1 == b0) {
            std::fill(out_.inserted.begin() + a0, out_.inserted.begin() + a1, true);
            return;
        }
        if (a1 == a0) {
            std::fill(out_.removed.begin() + b0, out_.removed.begin() + b1, true);
            return;
        }
        if (b1 - b0 == 1) {
            solveOneRow(b0, a0, a1);
            return;
        }
        const qsizetype middle = b0 + (b1 - b0) / 2;
        prefixLengths(before_, b0, middle, after_, a0, a1, top_);
        suffixLengths(before_, middle, b1, after_, a0, a1, bottom_);
        qsizetype split = 0;
        for (qsizetype k = 1; k <= a1 - a0; ++k) {
            if (top_[k] + bottom_[k] > top_[split] + bottom_[split])
                split = k;
        }
        solve(b0, middle, a0, a0 + split);
        solve(middle, b1, a0 + split, a1);
    }

private:
    // One old word: it pairs with its first equal new word, else it is removed.
    void solveOneRow(qsizetype b, qsizetype a0, qsizetype a1)
    {
        const auto first = after_.begin() + a0;
        const auto last = after_.begin() + a1;
        const auto match = std::find(first, last, before_[b]);
        std::fill(out_.inserted.begin() + a0, out_.inserted.begin() + a1, true);
        if (match == last)
            out_.removed[b] = true;
        else
            out_.inserted[match - after_.begin()] = false;
    }

    const std::vector<int> &before_;
    const std::vector<int> &after_;
    CorrectionWatcher::WordDifference &out_;
    std::vector<int> top_;
    std::vector<int> bottom_;
};

// The words of two texts as numbers, equal for canonically equivalent words. A word of simple
// units is its own composed form and is looked up in place; only the others are composed (and
// kept here, so that the keys stay valid). The texts must outlive the object.
class WordNumbers {
public:
    std::vector<int> of(const QString &text, const QList<Range> &words, qsizetype from, qsizetype to)
    {
        std::vector<int> numbers;
        numbers.reserve(std::size_t(to - from));
        for (qsizetype w = from; w < to; ++w) {
            const QStringView word = QStringView(text).mid(words[w].start, words[w].length());
            QStringView key = word;
            if (!onlySimpleUnits(word)) {
                composed_.push_back(word.toString().normalized(QString::NormalizationForm_C));
                key = composed_.back();
            }
            auto known = numbers_.constFind(key);
            if (known == numbers_.constEnd())
                known = numbers_.insert(key, int(numbers_.size()));
            numbers.push_back(*known);
        }
        return numbers;
    }

private:
    QHash<QStringView, int> numbers_;
    std::deque<QString> composed_; // a deque: its strings never move
};

// Whether two words are canonically equivalent.
bool sameWord(QStringView a, QStringView b)
{
    if (a == b)
        return true;
    if (onlySimpleUnits(a) && onlySimpleUnits(b))
        return false;
    return a.toString().normalized(QString::NormalizationForm_C) ==
           b.toString().normalized(QString::NormalizationForm_C);
}

// Where each old word stands in the new word list after a change, found by the word
// difference of the two changed middles.
class WordMap {
public:
    // `oldMiddle` and `newMiddle`: the words between the common prefix and suffix of lists of
    // `oldCount` and `newCount` words.
    WordMap(const std::vector<int> &oldMiddle, const std::vector<int> &newMiddle, qsizetype oldCount,
            qsizetype newCount, qsizetype prefix, qsizetype suffix)
        : oldCount_(oldCount), newCount_(newCount), prefix_(prefix), suffix_(suffix),
          paired_(oldCount_ - suffix - prefix, -1)
    {
        const auto difference = CorrectionWatcher::wordDifference(oldMiddle, newMiddle);
        qsizetype o = 0;
        qsizetype n = 0;
        while (o < qsizetype(oldMiddle.size()) && n < qsizetype(newMiddle.size())) {
            if (difference.removed[o]) {
                ++o;
            } else if (difference.inserted[n]) {
                ++n;
            } else {
                paired_[o++] = prefix + n++;
            }
        }
    }

    // The new index of old word k; none when it did not survive.
    std::optional<qsizetype> newPosition(qsizetype k) const
    {
        if (k < prefix_)
            return k;
        if (k >= oldCount_ - suffix_)
            return k + (newCount_ - oldCount_);
        if (const qsizetype mapped = paired_[k - prefix_]; mapped >= 0)
            return mapped;
        return std::nullopt;
    }

    // Where the new span of old words [a, b) starts and ends (exclusive) in the new list.
    qsizetype spanStart(qsizetype a) const
    {
        for (qsizetype k = a; k >= 0; --k) {
            if (const auto position = newPosition(k))
                return k == a ? *position : *position + 1;
        }
        return 0;
    }
    qsizetype spanEnd(qsizetype b) const
    {
        if (const auto position = newPosition(b - 1))
            return *position + 1;
        for (qsizetype k = b; k < oldCount_; ++k) {
            if (const auto position = newPosition(k))
                return *position;
        }
        return newCount_;
    }

private:
    qsizetype oldCount_;
    qsizetype newCount_;
    qsizetype prefix_;
    qsizetype suffix_;
    std::vector<qsizetype> paired_; // new index of each old middle word; -1: removed
};

// The passage's words [a, b) among `words`: the first that ends after the range starts up to
// the last that begins before it ends. None when the range holds no word.
std::optional<std::pair<qsizetype, qsizetype>> passageWords(const QList<Range> &words, const Range &passage)
{
    const auto first = std::find_if(words.begin(), words.end(), [&](const Range &w) { return w.end > passage.start; });
    const auto pastLast =
        std::find_if(words.begin(), words.end(), [&](const Range &w) { return w.start >= passage.end; });
    const qsizetype a = first - words.begin();
    const qsizetype b = pastLast - words.begin();
    if (first == words.end() || b == 0 || a >= b)
        return std::nullopt;
    return std::pair{a, b};
}

} // namespace

std::optional<CorrectionWatcher::Watch> CorrectionWatcher::watch(const QString &utteranceID, const QString &inserted,
                                                                 const AppContext &context,
                                                                 Accessibility &accessibility, const Clock &clock)
{
    const auto refuse = [](const char *reason) {
        qCInfo(Log::injection, "correction watch not armed: %s", reason);
        return std::nullopt;
    };
    if (inserted.isEmpty())
        return refuse("nothing was inserted");
    if (context.isSecureField ||
        (context.bundleIdentifier &&
         AccessibilityContext::sensitiveBundleIdentifiers().contains(*context.bundleIdentifier)))
        return refuse("the field is a password or a password manager");
    if (!accessibility.isTrusted())
        return refuse("Accessibility is not granted, so the field cannot be read back");
    const auto application = accessibility.focusedApplication();
    const AccessibleElement focused =
        application ? accessibility.focusedElement(application->pid) : AccessibleElement();
    if (focused.isNull())
        return refuse("nothing is focused to watch");

    focused.token()->setTimeout(kElementTimeout);
    Watch armed{utteranceID, std::make_shared<const FocusedField>(FocusedField{focused, application->pid}), inserted,
                TextClusters::last(context.textBeforeCursor.value_or(QString()), kAnchorCharacters), clock.wallNow()};
    qCInfo(Log::injection, "correction watch armed for %s, anchor %s", qUtf8Printable(utteranceID),
           armed.anchorBefore.isEmpty() ? "absent" : "present");
    return armed;
}

QList<Range> CorrectionWatcher::wordRanges(const QString &text)
{
    QList<Range> words;
    std::optional<qsizetype> wordStart;
    if (onlySimpleUnits(text)) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const bool space = isWhiteSpace(text.at(i).unicode());
            if (space && wordStart) {
                words.append({*wordStart, i});
                wordStart.reset();
            } else if (!space && !wordStart) {
                wordStart = i;
            }
        }
        if (wordStart)
            words.append({*wordStart, text.size()});
        return words;
    }
    // A character is white space when its first code point is.
    const std::vector<qsizetype> boundaries = characterBoundaries(text);
    for (std::size_t c = 0; c + 1 < boundaries.size(); ++c) {
        const bool space = isWhiteSpace(codePointAt(text, boundaries[c]));
        if (space && wordStart) {
            words.append({*wordStart, boundaries[c]});
            wordStart.reset();
        } else if (!space && !wordStart) {
            wordStart = boundaries[c];
        }
    }
    if (wordStart)
        words.append({*wordStart, text.size()});
    return words;
}

QString CorrectionWatcher::fold(const QString &text)
{
    QString folded = text;
    for (QChar &unit : folded) {
        switch (unit.unicode()) {
        case 0x2018:
        case 0x2019:
        case 0x201B:
        case 0x2032:
            unit = QLatin1Char('\'');
            break;
        case 0x201C:
        case 0x201D:
        case 0x201F:
        case 0x2033:
            unit = QLatin1Char('"');
            break;
        default:
            break;
        }
    }
    return folded;
}

QList<Range> CorrectionWatcher::occurrences(const QString &needle, const QString &text, Matching matching)
{
    QList<Range> found;
    const QString key = SearchText(needle, matching).keys;
    if (key.isEmpty())
        return found;
    const SearchText haystack(text, matching);
    qsizetype from = 0;
    while (found.size() <= kMaxOccurrences) {
        const qsizetype at = haystack.keys.indexOf(key, from);
        if (at < 0)
            break;
        const auto first = haystack.characterAt(at);
        const auto pastLast = haystack.characterAt(at + key.size());
        if (!first || !pastLast) {
            from = at + 1;
            continue;
        }
        found.append({haystack.textStarts[*first], haystack.textStarts[*pastLast]});
        from = at + key.size();
    }
    return found;
}

std::optional<Range> CorrectionWatcher::locatePassage(const QString &inserted, const QString &text,
                                                      std::optional<qsizetype> caretUTF16)
{
    const QString needle = CodePoints::trimmed(inserted, isWhiteSpace);
    if (needle.isEmpty() || text.isEmpty())
        return std::nullopt;
    QList<Range> found = occurrences(needle, text, Matching::exact);
    if (found.isEmpty())
        found = occurrences(needle, text, Matching::loose);
    if (found.isEmpty())
        return std::nullopt;
    if (!caretUTF16)
        return found.last();
    const qsizetype caret = std::clamp<qsizetype>(*caretUTF16, 0, text.size());
    Range best = found.first();
    for (const Range &candidate : found) {
        if (std::abs(candidate.end - caret) < std::abs(best.end - caret))
            best = candidate;
    }
    return best;
}

std::optional<QString> CorrectionWatcher::follow(const Baseline &baseline, const QString &later)
{
    if (later.size() > kMaxFollowedCharacters && TextClusters::count(later) > kMaxFollowedCharacters)
        return std::nullopt;
    const QString &before = baseline.text;
    const Range &passage = baseline.passage;
    if (passage.start < 0 || passage.end > before.size() || passage.start > passage.end)
        return std::nullopt;
    const QList<Range> oldRanges = wordRanges(before);
    const QList<Range> newRanges = wordRanges(later);
    const auto span = passageWords(oldRanges, passage);
    if (!span)
        return std::nullopt;
    const auto [a, b] = *span;
    const QString oldPassage = before.mid(passage.start, passage.length());

    // The common prefix and suffix are found word by word; only the changed middles are
    // numbered for the difference.
    const qsizetype n = oldRanges.size();
    const qsizetype m = newRanges.size();
    const auto oldWord = [&](qsizetype k) {
        return QStringView(before).mid(oldRanges[k].start, oldRanges[k].length());
    };
    const auto newWord = [&](qsizetype k) { return QStringView(later).mid(newRanges[k].start, newRanges[k].length()); };
    const qsizetype shorter = std::min(n, m);
    qsizetype prefix = 0;
    while (prefix < shorter && sameWord(oldWord(prefix), newWord(prefix)))
        ++prefix;
    qsizetype suffix = 0;
    while (prefix + suffix < shorter && sameWord(oldWord(n - 1 - suffix), newWord(m - 1 - suffix)))
        ++suffix;
    if (prefix >= b || a >= n - suffix)
        return oldPassage;
    if (n - suffix - prefix > kMaxChangedWords || m - suffix - prefix > kMaxChangedWords)
        return std::nullopt;

    WordNumbers numbers;
    const std::vector<int> oldMiddle = numbers.of(before, oldRanges, prefix, n - suffix);
    const std::vector<int> newMiddle = numbers.of(later, newRanges, prefix, m - suffix);
    const WordMap map(oldMiddle, newMiddle, n, m, prefix, suffix);
    const qsizetype f = map.spanStart(a);
    const qsizetype z = map.spanEnd(b);
    if (f >= z || z > m)
        return std::nullopt;
    bool allSurvived = true;
    for (qsizetype k = a; k < b && allSurvived; ++k)
        allSurvived = map.newPosition(k).has_value();
    if (allSurvived && z - f == b - a)
        return oldPassage;
    return later.mid(newRanges[f].start, newRanges[z - 1].end - newRanges[f].start);
}

CorrectionWatcher::WordDifference CorrectionWatcher::wordDifference(const std::vector<int> &before,
                                                                    const std::vector<int> &after)
{
    WordDifference difference{std::vector<bool>(before.size(), false), std::vector<bool>(after.size(), false)};
    Hirschberg(before, after, difference).solve(0, qsizetype(before.size()), 0, qsizetype(after.size()));
    return difference;
}

} // namespace ravlo
