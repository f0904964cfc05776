#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <optional>
#include <vector>

// The Home pane's sentences, worked out from the figures they show. None of them is translated:
// they are the pane's own English texts around numbers written by the locale.
namespace ravlo::shell::home {

// "Good morning" for hours 5 to 11, "Good afternoon" for 12 to 16, "Good evening" otherwise.
QString greeting(int hour);
// The greeting for the hour of `now` in `zone`.
QString greeting(const QDateTime &now, const QTimeZone &zone);
inline const QString kGreetingLine = QStringLiteral("Here is your day in words.");

// The sentence under today's number: "word" for exactly one word, else "words"; then " today."
// when `wordsPerMinute` is the em dash of no rate, else ", at " + the rate + " a minute.".
QString rateSentence(int todayWords, const QString &wordsPerMinute);
// Today's number written by `locale` with its grouping ("1,234" in English).
QString wordCount(qint64 words, const QLocale &locale);
// The trigger's action phrase + " to talk in any app".
QString hint(const QString &action);

// The learning card's subtitle: "4.2 → 1.8 per hundred words" from the first and last of two or
// more values, each with one decimal in `locale`; with fewer, the card's explanation.
QString learningSubtitle(const std::vector<double> &values, const QLocale &locale);
// The top of the learning chart's scale: 1.15 × the larger of the largest value and 1.
double learningTop(const std::vector<double> &values);

// "1 more noted · correct it once more", "N more noted · correct them once more"; none for 0.
std::optional<QString> notedLine(qsizetype noted);

// A recent dictation's detail line: the application's name and the time of day in `locale`'s
// short format, joined by " · "; the time alone without a name.
QString recentDetail(const std::optional<QString> &appName, const QDateTime &date, const QTimeZone &zone,
                     const QLocale &locale);

} // namespace ravlo::shell::home
