/*
 * Builds a line of a breathing orb and a text wholly in the constructor; text_ merely keeps the
 * words for the getter.
 */
#include "WaitingLine.h"

#include <ui/tokens/Palette.h>
#include <ui/widgets/aura/Orb.h>
#include <ui/widgets/text/TextBlock.h>

#include <QHBoxLayout>

namespace ravlo::settings {

WaitingLine::WaitingLine(const QString &text, QWidget *parent) : QWidget(parent), text_(text)
{
    auto *orb = new ui::Orb(kOrbSize, this);
    orb->setBreathing(true);
    orb->setLevel(0);
    orb->setListening(false);
    orb->setHalo(false);
    auto *label = new ui::TextBlock(text, ui::Theme::Typography::body, ui::Palette::ink2, 1, this);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kSpacing);
    row->addWidget(orb, 0, Qt::AlignVCenter);
    row->addWidget(label, 0, Qt::AlignVCenter);
    // Fixed in both directions, so a surrounding layout leaves the line at its size hint.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

} // namespace ravlo::settings
