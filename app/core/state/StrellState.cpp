/*
 * Sorts states into busy or not and warning or not, and renders them as text. Warnings are
 * recognised by the wording of the announcement, not by a separate flag.
 */
#include "StrellState.h"

#include <QStringList>

namespace ravlo {

bool StrellState::isBusy() const
{
    switch (case_) {
    case Case::listening:
    case Case::speaking:
    case Case::preparing:
    case Case::transcribing:
    case Case::inserting:
        return true;
    case Case::announcing:
    case Case::error:
    case Case::idle:
        return false;
    }
    return false;
}

bool StrellState::isWarning() const
{
    // An error is not a warning here, whatever its text says.
    if (case_ != Case::announcing)
        return false;
    // Matches anywhere in the text, but case-sensitively: "Microphone needs access" counts.
    if (text_.contains(QLatin1String("needs")))
        return true;
    // These must open the text exactly, so rewording an announcement can change its class. The
    // space in "Hold " keeps "Holding" from matching.
    static const QStringList warningStarts{QStringLiteral("Didn't catch that"), QStringLiteral("Ignored,"),
                                           QStringLiteral("Hold "), QStringLiteral("Couldn't type")};
    for (const QString &start : warningStarts) {
        if (text_.startsWith(start))
            return true;
    }
    return false;
}

QString StrellState::describe() const
{
    switch (case_) {
    case Case::announcing:
        return QStringLiteral("announcing(%1)").arg(text_);
    case Case::error:
        return QStringLiteral("error(%1)").arg(text_);
    case Case::idle:
        return QStringLiteral("idle");
    case Case::listening:
        return QStringLiteral("listening");
    case Case::speaking:
        return QStringLiteral("speaking");
    case Case::preparing:
        return QStringLiteral("preparing");
    case Case::transcribing:
        return QStringLiteral("transcribing");
    case Case::inserting:
        return QStringLiteral("inserting");
    }
    return {};
}

} // namespace ravlo
