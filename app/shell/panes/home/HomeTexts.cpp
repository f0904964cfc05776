/*
 * Builds the Home pane's strings and one chart scale from plain values. The functions hold no
 * state, and time zone and locale come in as arguments, so the same input gives the same text.
 * Only the numbers and times follow the locale.
 */
#include "HomeTexts.h"

#include <algorithm>

namespace ravlo::shell::home {
namespace {

// rateSentence() compares its rate text with this exact string, so a caller must pass the same
// dash to mean that there is no rate.
const QString kNoRate = QStringLiteral("\u2014");

} // namespace

QString greeting(int hour)
{
    if (hour >= 5 && hour <= 11)
        return QStringLiteral("Good morning");
    if (hour >= 12 && hour <= 16)
        return QStringLiteral("Good afternoon");
    return QStringLiteral("Good evening");
}

QString greeting(const QDateTime &now, const QTimeZone &zone)
{
    // An invalid date has hour -1 in Qt, which falls through to the evening greeting.
    return greeting(now.toTimeZone(zone).time().hour());
}

QString rateSentence(int todayWords, const QString &wordsPerMinute)
{
    const QString unit = todayWords == 1 ? QStringLiteral("word") : QStringLiteral("words");
    if (wordsPerMinute == kNoRate)
        return unit + QStringLiteral(" today.");
    return unit + QStringLiteral(", at ") + wordsPerMinute + QStringLiteral(" a minute.");
}

QString wordCount(qint64 words, const QLocale &locale)
{
    // Works on a copy because the C locale omits group separators by default; clearing that option
    // makes 1234 come out grouped there too.
    QLocale grouped = locale;
    grouped.setNumberOptions(grouped.numberOptions() & ~QLocale::OmitGroupSeparator);
    return grouped.toString(words);
}

QString hint(const QString &action)
{
    return action + QStringLiteral(" to talk in any app");
}

QString learningSubtitle(const std::vector<double> &values, const QLocale &locale)
{
    if (values.size() < 2)
        return QStringLiteral("Words you correct, per hundred, week by week.");
    return locale.toString(values.front(), 'f', 1) + QStringLiteral(" → ") + locale.toString(values.back(), 'f', 1) +
           QStringLiteral(" per hundred words");
}

double learningTop(const std::vector<double> &values)
{
    // Starting at 1 keeps the scale above zero for empty or all-zero values, so
    // LearningChart::points() can divide by it. Values 4 and 2 give 4.6.
    double largest = 1;
    for (const double value : values)
        largest = std::max(largest, value);
    return 1.15 * largest;
}

std::optional<QString> notedLine(qsizetype noted)
{
    if (noted <= 0)
        return std::nullopt;
    if (noted == 1)
        return QStringLiteral("1 more noted · correct it once more");
    return QString::number(noted) + QStringLiteral(" more noted · correct them once more");
}

QString recentDetail(const std::optional<QString> &appName, const QDateTime &date, const QTimeZone &zone,
                     const QLocale &locale)
{
    const QString time = locale.toString(date.toTimeZone(zone).time(), QLocale::ShortFormat);
    return appName ? *appName + QStringLiteral(" · ") + time : time;
}

} // namespace ravlo::shell::home
