/*
 * Stacks a title over an optional subtitle and plays the title's entrance once. The transition is
 * created around the title in its hidden state, and the first show event starts it; later showings
 * leave the title as it is.
 */
#include "StepTitle.h"

#include <ui/tokens/Palette.h>
#include <ui/tokens/Typo.h>
#include <ui/widgets/surfaces/BlurFadeTransition.h>
#include <ui/widgets/text/TextBlock.h>
#include <ui/widgets/text/TextLine.h>

#include <QVBoxLayout>

namespace ravlo::settings {

namespace {
constexpr int kTitleSpacing = 8;
constexpr ui::FontToken kSubtitleFont{15, QFont::Normal};
} // namespace

QFont StepTitle::titleFont()
{
    return ui::uiFont(30, QFont::DemiBold, false, -0.6);
}

// Members are initialised in the order of their declaration, and the transition takes title_, so
// title_ must stay declared before entrance_.
StepTitle::StepTitle(const QString &title, const std::optional<QString> &subtitle, QWidget *parent)
    : QWidget(parent), title_(new ui::TextLine(title, titleFont(), ui::Palette::ink, this)),
      entrance_(new ui::BlurFadeTransition(title_, false))
{
    // The title keeps its room while it is still hidden, before its entrance.
    QSizePolicy policy = title_->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    title_->setSizePolicy(policy);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kTitleSpacing);
    column->addWidget(title_);
    // A subtitle that is given but empty still gets its block and the spacing; only nullopt leaves
    // both out.
    if (subtitle) {
        subtitle_ = new ui::TextBlock(*subtitle, kSubtitleFont, ui::Palette::ink2, 0, this);
        subtitle_->setLineSpacing(2);
        column->addWidget(subtitle_);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString StepTitle::title() const
{
    return title_->text();
}

std::optional<QString> StepTitle::subtitle() const
{
    if (!subtitle_)
        return std::nullopt;
    return subtitle_->text();
}

void StepTitle::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A page hidden and shown again would otherwise ask for the entrance each time.
    if (entered_)
        return;
    entered_ = true;
    entrance_->setShown(true);
}

} // namespace ravlo::settings
