/*
 * Lays out one noted correction: a dashed ring, the heard and meant words over a line on where it
 * was corrected, and a button that asks to learn it. The row keeps its own candidate and builds
 * its texts from it once, in the constructor. A click only emits the stored pair; the row changes
 * nothing itself.
 */
#include "CandidateRow.h"

#include "Substitution.h"

#include <ui/tokens/Palette.h>
#include <ui/tokens/Typo.h>
#include <ui/widgets/buttons/InkButton.h>
#include <ui/widgets/text/TextBlock.h>

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace ravlo::shell {
namespace {

// The ring of a noted word: a dashed circle, its line drawn inside the circle.
class CandidateRing : public QWidget {
public:
    explicit CandidateRing(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(int(CandidateRow::kRingSize), int(CandidateRow::kRingSize));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        constexpr double width = CandidateRow::kRingWidth;
        // The flat cap matters: a square or round cap would lengthen the dashes and eat into the
        // gaps.
        QPen pen(ui::Palette::ink3.on(this), width, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        // Qt measures dashes in line widths.
        pen.setDashPattern({CandidateRow::kDash / width, CandidateRow::kDashGap / width});
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so the ellipse is drawn in by 0.7 on each side: 7.6
        // across, with its outer edge at 9.
        const double inset = width / 2;
        painter.drawEllipse(
            QRectF(0, 0, CandidateRow::kRingSize, CandidateRow::kRingSize).adjusted(inset, inset, -inset, -inset));
    }
};

} // namespace

CandidateRow::CandidateRow(const TermCandidate &candidate, QWidget *parent) : QWidget(parent), candidate_(candidate)
{
    // The fixed vertical policy keeps the row at its hinted height when its container has room to
    // spare.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kHorizontalPadding, kVerticalPadding, kHorizontalPadding, kVerticalPadding);
    row->setSpacing(kSpacing);
    row->addWidget(new CandidateRing(this), 0, Qt::AlignVCenter);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kTextSpacing);
    substitution_ = new Substitution(candidate_.heard, candidate_.meant, this);
    place_ = new ui::TextBlock(placeLine(candidate_), ui::Typo::caption, ui::Palette::ink3, 1, this);
    column->addWidget(substitution_);
    column->addWidget(place_);
    row->addLayout(column, 1);
    // The flexible space: at least 8, between the row's own spacing on both sides.
    row->addSpacerItem(new QSpacerItem(kMinimumGap + kSpacing, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));

    learn_ = new ui::InkButton(QStringLiteral("Learn it"), false, this);
    learn_->setToolTip(QStringLiteral("Learn it now, without waiting to see it again"));
    row->addWidget(learn_, 0, Qt::AlignVCenter);
    connect(learn_, &QAbstractButton::clicked, this,
            [this] { emit learnRequested(candidate_.heard, candidate_.meant); });
}

// The context is optional: with none, the line ends after "once", without the comma.
QString CandidateRow::placeLine(const TermCandidate &candidate)
{
    if (const std::optional<QString> where = candidate.where())
        return QStringLiteral("Corrected once, ") + *where;
    return QStringLiteral("Corrected once");
}

} // namespace ravlo::shell
