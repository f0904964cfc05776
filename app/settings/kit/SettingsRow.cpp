#include "SettingsRow.h"

#include <ui/tokens/Palette.h>
#include <ui/widgets/text/TextBlock.h>

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace ravlo::settings {

namespace {
constexpr int kSpacing = 18;
constexpr int kMinimumGap = 12;
constexpr int kMinimumHeight = 50;
} // namespace

SettingsRow::SettingsRow(const QString &symbol, ui::ColorPair tint, const QString &title,
                         const std::optional<QString> &help, QWidget *control, QWidget *parent)
    : QWidget(parent), symbol_(symbol), tint_(tint),
      title_(new ui::TextBlock(title, ui::Typo::body, ui::Palette::ink, 0, this)), control_(control)
{
    // The texts are centred in the row's height (a row without help is taller than its title).
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->addStretch();
    texts->addWidget(title_);
    if (help) {
        help_ = new ui::TextBlock(*help, ui::Typo::caption, ui::Palette::ink3, 2, this);
        texts->addWidget(help_);
    }
    texts->addStretch();

    // Between the texts and the control: the row's spacing of 18 on both sides of a flexible
    // space of at least 12. The texts column takes the width left over, the control keeps its own.
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kSpacing, 12, kSpacing, 12);
    row->setSpacing(0);
    row->addLayout(texts, 1);
    row->addSpacing(kSpacing + kMinimumGap + kSpacing);
    row->addWidget(control_, 0, Qt::AlignVCenter);
    setMinimumHeight(kMinimumHeight);
}

QString SettingsRow::title() const
{
    return title_->text();
}

void SettingsRow::setTitle(const QString &title)
{
    title_->setText(title);
}

} // namespace ravlo::settings
