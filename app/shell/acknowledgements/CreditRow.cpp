/*
 * Lays out one entry as two top-aligned columns: the name with its optional lines, which takes the
 * spare width, and the licence at a width fixed when the row is built. The texts are AlignedText
 * widgets that wrap by themselves, so the row grows in height when it gets narrow. lines() and
 * licenseText() read back from those widgets, not from the entry.
 */
#include "CreditRow.h"

#include "AlignedText.h"

#include <ui/tokens/Palette.h>

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace ravlo::shell {
namespace {

constexpr ui::FontToken kLicenseFont{11, QFont::Medium};
constexpr int kNameColumnMinimum = 180;
// The licence keeps one line up to this width, then wraps.
constexpr int kLicenseWidest = 200;

} // namespace

// The body reads entry_, since the parameter has been moved from by then.
CreditRow::CreditRow(Acknowledgements::Entry entry, QWidget *parent) : QWidget(parent), entry_(std::move(entry))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(12);

    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    auto addLine = [&](const QString &text, ui::FontToken font, ui::ColorPair color) {
        auto *line = new AlignedText(text, font, color, Qt::AlignLeading, this);
        column->addWidget(line);
        lines_.append(line);
    };
    addLine(entry_.name, ui::Theme::Typography::body, ui::Palette::ink);
    // Presence decides, not content: a line that is there but empty still gets its widget.
    if (entry_.by)
        addLine(*entry_.by, ui::Theme::Typography::help, ui::Palette::ink2);
    if (entry_.changes)
        addLine(*entry_.changes, ui::Theme::Typography::help, ui::Palette::ink3);
    column->addStretch(1);
    auto *names = new QWidget(this);
    // Hands the lines over to `names`, although they were created with the row as parent; lines_
    // still points to them.
    names->setLayout(column);
    // Without this the column would take the style's default margins and push the name below the
    // licence.
    column->setContentsMargins(0, 0, 0, 0);
    names->setMinimumWidth(kNameColumnMinimum);
    QSizePolicy namesPolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    namesPolicy.setHeightForWidth(true);
    names->setSizePolicy(namesPolicy);
    row->addWidget(names, 1);

    row->addSpacerItem(new QSpacerItem(12, 0, QSizePolicy::Minimum, QSizePolicy::Minimum));

    license_ = new AlignedText(entry_.license, kLicenseFont, ui::Palette::ink2, Qt::AlignTrailing, this);
    // Short licences get just the width they need, long ones the cap: a hint of 90 gives 90 on one
    // line, a hint of 260 gives 200 and wraps.
    license_->setFixedWidth(std::min(license_->sizeHint().width(), kLicenseWidest));
    // Both first lines share a baseline: the licence starts lower by the difference of ascents.
    const int drop =
        QFontMetrics(ui::Theme::Typography::body.font()).ascent() - QFontMetrics(kLicenseFont.font()).ascent();
    auto *licenseColumn = new QVBoxLayout;
    // With ascents of, say, 13 for the name and 11 for the licence, the licence starts 2 lower. If
    // the licence's ascent were the larger, the difference would be negative and both would start
    // at the top.
    licenseColumn->setContentsMargins(0, std::max(drop, 0), 0, 0);
    licenseColumn->addWidget(license_);
    licenseColumn->addStretch(1);
    row->addLayout(licenseColumn);

    setMinimumHeight(34);
}

QStringList CreditRow::lines() const
{
    QStringList texts;
    // The order is name, by, changes, with absent ones left out, so the second text may be either
    // of the last two.
    for (const AlignedText *line : lines_)
        texts.append(line->text());
    return texts;
}

QString CreditRow::licenseText() const
{
    return license_->text();
}

} // namespace ravlo::shell
