/*
 * Draws the learned-word chips and keeps the card around them in step with the dictionary. The
 * constructor builds every part once and leaves the card in its empty state, with the invitation
 * showing. After that, setWords() is the only entry point: it filters the terms, rebuilds the
 * chips when their words differ from the last ones, and refreshes the noted line on every call.
 */
#include "LearnedCard.h"

#include "HomeTexts.h"

#include <ui/paint/Shapes.h>
#include <ui/tokens/Palette.h>
#include <ui/tokens/Typo.h>
#include <ui/widgets/buttons/LinkButton.h>
#include <ui/widgets/cards/Card.h>
#include <ui/widgets/controls/OneLine.h>
#include <ui/widgets/surfaces/FlowLayout.h>
#include <ui/widgets/text/TextBlock.h>

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace ravlo::shell {

TermChip::TermChip(const QString &meant, QWidget *parent) : QWidget(parent), meant_(ui::oneLine(meant))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(meant_);
}

QSize TermChip::sizeHint() const
{
    const double text = QFontMetricsF(ui::Typo::calloutStrong.font()).horizontalAdvance(meant_);
    // Rounded up so that a chip at its hinted width never shortens its word by a fraction of a
    // pixel. A word 40.3 wide gives 10 + 5 + 6 + 40.3 + 10 = 71.3, so 72.
    return {int(std::ceil(kPadding + kDot + kSpacing + text + kPadding)), kHeight};
}

void TermChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(ui::capsule(QRectF(rect())), ui::Palette::well.on(this));
    const double middle = height() / 2.0;
    painter.fillPath(ui::circle(QRectF(kPadding, middle - kDot / 2.0, kDot, kDot)), ui::Palette::gold.on(this));
    const QFont font = ui::Typo::calloutStrong.font();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(ui::Palette::ink.on(this));
    const double x = kPadding + kDot + kSpacing;
    // Centres the span from ascent to descent on the chip's middle. With a middle of 14, an ascent
    // of 12 and a descent of 4 the baseline is 18, and the text runs from 6 to 22.
    const double baseline = middle + (metrics.ascent() - metrics.descent()) / 2;
    painter.drawText(QPointF(x, baseline), metrics.elidedText(meant_, Qt::ElideRight, width() - x - kPadding));
}

LearnedCard::LearnedCard(QWidget *parent) : QWidget(parent), card_(new ui::Card(kRadius, this))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card_);

    auto *column = new QVBoxLayout(card_);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(kSpacing);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(
        new ui::TextBlock(QStringLiteral("Learned from you"), ui::Typo::headline, ui::Palette::ink, 1, card_), 1,
        Qt::AlignVCenter);
    all_ = new ui::LinkButton(QStringLiteral("All"), ui::Palette::ink, card_);
    connect(all_, &QAbstractButton::clicked, this, &LearnedCard::allClicked);
    header->addWidget(all_, 0, Qt::AlignVCenter);
    column->addLayout(header);

    invitation_ = new ui::TextBlock(invitation(), ui::Typo::callout, ui::Palette::ink2, 0, card_);
    column->addWidget(invitation_);
    chipArea_ = new QWidget(card_);
    flow_ = new ui::FlowLayout(kChipSpacing, kChipSpacing, chipArea_);
    // A hidden widget takes no room or spacing in the column, so the invitation and the chips can
    // share one place.
    chipArea_->hide();
    column->addWidget(chipArea_);
    noted_ = new ui::TextBlock(QString(), ui::Typo::caption, ui::Palette::ink3, 0, card_);
    noted_->hide();
    column->addWidget(noted_);
    // Takes up spare height, so the content stays at the top when the card is stretched.
    column->addStretch(1);
}

QString LearnedCard::invitation()
{
    return QStringLiteral("Correct a word RAVLO gets wrong, where it wrote it, and it learns it.");
}

std::vector<DictionaryTerm> LearnedCard::shownTerms(const std::optional<DictionaryReply> &dictionary)
{
    std::vector<DictionaryTerm> shown;
    if (!dictionary)
        return shown;
    for (const DictionaryTerm &term : dictionary->terms) {
        // Counts only the terms already taken, so switched-off terms do not use up any of the
        // places.
        if (shown.size() == std::size_t(kMostChips))
            break;
        if (term.enabled)
            shown.push_back(term);
    }
    return shown;
}

void LearnedCard::setWords(const std::optional<DictionaryReply> &dictionary,
                           const std::vector<TermCandidate> &candidates)
{
    std::vector<QString> meant;
    for (const DictionaryTerm &term : shownTerms(dictionary))
        meant.push_back(term.meant);
    // Only the words are compared, so a change to other fields of a term keeps the chips. When the
    // first call brings no words this branch is skipped, and the visibility set in the constructor
    // still holds.
    if (meant != shownMeant_) {
        shownMeant_ = meant;
        for (TermChip *chip : chips_)
            delete chip;
        chips_.clear();
        for (const QString &word : shownMeant_) {
            auto *chip = new TermChip(word, chipArea_);
            flow_->addWidget(chip);
            chips_ << chip;
        }
        invitation_->setVisible(chips_.isEmpty());
        chipArea_->setVisible(!chips_.isEmpty());
    }
    // Outside the branch above, because the number of candidates can change while the words stay
    // the same.
    const std::optional<QString> noted = home::notedLine(qsizetype(candidates.size()));
    noted_->setText(noted.value_or(QString()));
    noted_->setVisible(noted.has_value());
}

ui::TextBlock *LearnedCard::invitationText() const
{
    // isHidden() reports the explicit setting, so the answer is right even before the window is on
    // screen, when isVisible() would be false.
    return invitation_->isHidden() ? nullptr : invitation_;
}

ui::TextBlock *LearnedCard::notedText() const
{
    return noted_->isHidden() ? nullptr : noted_;
}

} // namespace ravlo::shell
