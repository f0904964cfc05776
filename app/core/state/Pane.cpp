/*
 * Answers each text question about a pane from one constant table indexed by the enumeration
 * value, so a pane's title, subtitle and symbol sit in one row. The reverse lookup compares
 * against the titles the forward lookup gives, so the two directions agree.
 */
#include "Pane.h"

namespace ravlo {

namespace {

struct PaneRow {
    const char *title;
    const char *subtitle;
    const char *symbol;
};

// In the order of the enumeration.
constexpr PaneRow kRows[] = {
    {"Home", "", "house"},
    {"History", "", "clock.arrow.circlepath"},
    {"Your words", "", "sparkles"},
    {"Commands", "", "text.bubble"},
    {"General", "How you start RAVLO, and how it lets you know.", "slider.horizontal.3"},
    {"Dictation", "How your words are written, and what RAVLO learns from you.", "waveform"},
    {"Model", "Where the model lives, and how long it stays.", "memorychip"},
    {"Privacy", "What stays on this computer. Nothing you say leaves it.", "lock"},
    {"Account", "Your sign-in, and the account it belongs to.", "person.crop.circle"},
};
// Compares counts only: a missing row stops the build, but the order of the rows must be kept by
// hand.
static_assert(std::size(kRows) == kAllPanes.size());

const PaneRow &row(Pane pane)
{
    // The enumeration value is the row number: Pane::words is 2, which picks "Your words".
    return kRows[static_cast<std::size_t>(pane)];
}

} // namespace

QString paneTitle(Pane pane)
{
    return QString::fromLatin1(row(pane).title);
}

QString paneSubtitle(Pane pane)
{
    return QString::fromLatin1(row(pane).subtitle);
}

QString paneSymbol(Pane pane)
{
    return QString::fromLatin1(row(pane).symbol);
}

bool isContentPane(Pane pane)
{
    return pane == Pane::home || pane == Pane::history || pane == Pane::words || pane == Pane::commands;
}

std::optional<Pane> paneNamed(const QString &title)
{
    // The comparison is case-sensitive, so "history" finds nothing. The first match wins, so
    // titles must stay unique.
    for (const Pane pane : kAllPanes)
        if (paneTitle(pane) == title)
            return pane;
    return std::nullopt;
}

} // namespace ravlo
