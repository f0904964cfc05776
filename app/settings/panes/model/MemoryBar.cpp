/*
 * Turns a machine's memory figures into a header, a painted bar, a legend and a warning line. The
 * constructor and setReport() store the report and RAVLO's figure, and showReport() carries them
 * into the labels and asks for a repaint. The bar keeps no figures of its own: at each paint it
 * reads them from its MemoryBar and has segments() turn gigabytes into widths. The functions for
 * texts and geometry are static and depend only on their arguments.
 */
#include "MemoryBar.h"

#include "Legend.h"

#include <ui/tokens/OKLab.h>
#include <ui/tokens/Palette.h>
#include <ui/tokens/Symbols.h>
#include <ui/tokens/Theme.h>
#include <ui/widgets/text/TextBlock.h>

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

namespace ravlo::settings {

namespace {

constexpr double kDefaultTotalGb = 16;
constexpr double kWholeLimit = 9223372036854775808.0; // 2^63
constexpr int kTightSymbol = 13;
constexpr int kTightSpacing = 6;

// Half the shorter side is the radius, so a segment 6 wide and 12 high is rounded by 3 and not by
// 6. An empty segment draws nothing. The caller has to switch the pen off first, or the capsule
// gets an outline.
void fillCapsule(QPainter &painter, const QRectF &rect, const QBrush &brush)
{
    if (rect.width() <= 0)
        return;
    const double radius = std::min(rect.height(), rect.width()) / 2;
    painter.setBrush(brush);
    painter.drawRoundedRect(rect, radius, radius);
}

// The bar itself: track, other applications, RAVLO.
class Bar : public QWidget {
public:
    // The cast is needed because a parent widget cannot be const. This runs while MemoryBar is
    // still being constructed, so it only stores the reference. As a child, the bar is deleted
    // with its owner, which keeps the reference valid.
    explicit Bar(const MemoryBar &owner) : QWidget(const_cast<MemoryBar *>(&owner)), owner_(owner)
    {
        setFixedHeight(MemoryBar::kBarHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const PrecisionReport::Machine &machine = owner_.report().machine;
        const MemoryBar::Segments s =
            MemoryBar::segments(width(), machine.totalRamGb, machine.availableRamGb, owner_.ravloGb());
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const double h = height();
        // The order matters: each capsule covers the one before, so RAVLO's segment stays whole
        // where it overlaps the other applications.
        fillCapsule(painter, QRectF(0, 0, width(), h), ui::Palette::well.on(this));
        fillCapsule(painter, QRectF(0, 0, s.othersWidth, h), MemoryBar::others.on(this));
        const QRectF ravlo(s.ravloOffset, 0, s.ravloWidth, h);
        // The gradient spans the segment and not the bar, so even the narrowest segment shows the
        // whole blend.
        fillCapsule(painter, ravlo,
                    ui::Theme::evenGradient(MemoryBar::ravloColors(), ravlo.topLeft(), ravlo.topRight()));
    }

private:
    const MemoryBar &owner_;
};

// The tight-memory symbol, 13 points, in the warning colour, in a square as high as a help line.
class TightSymbol : public QWidget {
public:
    explicit TightSymbol(QWidget *parent) : QWidget(parent) { setFixedSize(kTightSymbol + 1, 16); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        ui::drawSymbol(painter, QRectF(0, 1, kTightSymbol, kTightSymbol), u"exclamationmark.circle", kTightSymbol,
                       ui::Palette::warning.on(this), QFont::Normal);
    }
};

} // namespace

const ui::ColorPair MemoryBar::others{{0x18181B, 0.22f}, {0xF4F4F5, 0.22f}};
const ui::ColorPair MemoryBar::ravloDot{ui::Rgb{0xFF5A4E}};

// Blended once, on the first call; later paints share the same list.
const QList<QColor> &MemoryBar::ravloColors()
{
    static const QList<QColor> colors = [] {
        constexpr std::array<std::uint32_t, 3> stops{0xFFB45A, 0xFF7A45, 0xFF5A4E};
        return ui::OKLab::stops(stops, 8);
    }();
    return colors;
}

// With a width of 400, 16 GB in total, 6 available and 4 for RAVLO, the others take 400 × 10 / 16
// = 250 and RAVLO takes 100 from 250 on. With 8 for RAVLO it takes 200, starts at 200 and covers
// the last 50 of the others.
MemoryBar::Segments MemoryBar::segments(double width, double totalGb, double availableGb, double ravloGb)
{
    // Keeps the divisions below away from zero; a total that is not a number also fails the
    // comparison and becomes 1.
    const double total = totalGb > 1 ? totalGb : 1;
    Segments s;
    s.othersWidth = width * std::max(total - availableGb, 0.0) / total;
    // Capping RAVLO's figure at the total keeps its share within the bar; the minimum on the next
    // line also lifts a negative share.
    const double share = width * std::min(total, ravloGb) / total;
    s.ravloWidth = std::max(share, kRavloMinimum);
    // A bar narrower than the least RAVLO segment would push the segment before the leading edge.
    s.ravloOffset = std::max(std::min(width - s.ravloWidth, s.othersWidth), 0.0);
    return s;
}

QString MemoryBar::totalText(double totalGb)
{
    double rounded = std::round(totalGb);
    // Converting a double outside qint64's range is undefined, so such a total is replaced by the
    // default before the cast. Otherwise 15.5 reads "16 GB".
    if (!std::isfinite(rounded) || std::abs(rounded) >= kWholeLimit)
        rounded = kDefaultTotalGb;
    return QString::number(static_cast<qint64>(rounded)) + QStringLiteral(" GB");
}

QString MemoryBar::othersText(const PrecisionReport::Machine &machine)
{
    // Available memory above the total reads as 0.0 used, the same limit segments() applies to the
    // bar.
    return QString::asprintf("%.1f GB used by other apps", std::max(machine.totalRamGb - machine.availableRamGb, 0.0));
}

QString MemoryBar::ravloText(double ravloGb)
{
    return QString::asprintf("%.1f GB for RAVLO", ravloGb);
}

const QString &MemoryBar::tightText()
{
    static const QString text =
        QStringLiteral("Memory is tight right now. Dictation may be slower until you close a few apps.");
    return text;
}

MemoryBar::MemoryBar(const PrecisionReport &report, double ravloGb, QWidget *parent)
    : QWidget(parent), report_(report), ravloGb_(ravloGb),
      chip_(new ui::TextBlock({}, ui::Theme::Typography::title, ui::Palette::ink, 1, this)),
      total_(new ui::TextBlock({}, ui::Theme::Typography::body, ui::Palette::ink2, 1, this)), bar_(new Bar(*this)),
      othersLegend_(new Legend(others, {}, this)), ravloLegend_(new Legend(ravloDot, {}, this)),
      tight_(new QWidget(this)),
      tightText_(new ui::TextBlock(tightText(), ui::Theme::Typography::help, ui::Palette::warning, 0, tight_))
{
    // Both header texts are 14 points high, so aligned tops put them on one baseline.
    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(12);
    header->addWidget(chip_, 1, Qt::AlignTop);
    header->addWidget(total_, 0, Qt::AlignTop);
    // Keeps the total as wide as its text, so the chip's name gets all the remaining width.
    total_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);

    auto *legends = new QHBoxLayout;
    legends->setContentsMargins(0, 0, 0, 0);
    legends->setSpacing(kLegendSpacing);
    legends->addWidget(othersLegend_, 0, Qt::AlignVCenter);
    legends->addWidget(ravloLegend_, 0, Qt::AlignVCenter);
    legends->addStretch(1);

    auto *tightRow = new QHBoxLayout(tight_);
    tightRow->setContentsMargins(0, 0, 0, 0);
    tightRow->setSpacing(kTightSpacing);
    tightRow->addWidget(new TightSymbol(tight_), 0, Qt::AlignTop);
    tightRow->addWidget(tightText_, 1);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kSpacing);
    column->addLayout(header);
    column->addWidget(bar_);
    column->addLayout(legends);
    column->addWidget(tight_);
    // The labels were created empty; this fills them and settles which optional lines are visible.
    showReport();
}

void MemoryBar::setReport(const PrecisionReport &report, double ravloGb)
{
    report_ = report;
    ravloGb_ = ravloGb;
    showReport();
}

QString MemoryBar::chipText() const
{
    return chip_->text();
}

QString MemoryBar::shownTotal() const
{
    return total_->text();
}

void MemoryBar::showReport()
{
    chip_->setText(report_.machine.chip);
    total_->setText(totalText(report_.machine.totalRamGb));
    othersLegend_->setLabel(othersText(report_.machine));
    ravloLegend_->setLabel(ravloText(ravloGb_));
    // At 0 only the legend entry goes; the bar still draws RAVLO's segment at its minimum width.
    ravloLegend_->setVisible(ravloGb_ > 0);
    // The comparison is strict: a figure of 4 with exactly 4 available is not tight.
    tight_->setVisible(ravloGb_ > report_.machine.availableRamGb);
    // New figures do not change the bar's size, so the repaint has to be asked for.
    bar_->update();
    // Showing or hiding the tight line changes the height this view needs.
    updateGeometry();
}

} // namespace ravlo::settings
