/*
 * Lays out an orb, a prompt and a cancel button in one row over a painted capsule. No recording
 * state is kept here: a click on the button goes out as cancelled(), and whoever is connected acts
 * on it. The child widgets draw themselves, so painting covers only the background.
 */
#include "RecordingField.h"

#include <ui/paint/Shapes.h>
#include <ui/tokens/Palette.h>
#include <ui/tokens/Typo.h>
#include <ui/widgets/aura/Orb.h>
#include <ui/widgets/buttons/TextButton.h>
#include <ui/widgets/text/TextBlock.h>

#include <QHBoxLayout>
#include <QPainter>

namespace ravlo::settings {
namespace {

constexpr double kDotSize = 14;
constexpr int kFieldSpacing = 10;
constexpr int kFieldPadding = 16;
constexpr double kFillOpacity = 0.14;

} // namespace

RecordingField::RecordingField(QWidget *parent)
    : QWidget(parent), orb_(new ui::Orb(kDotSize, this)),
      prompt_(new ui::TextBlock(QStringLiteral("Press the key you want…"), ui::Theme::Typography::button,
                                ui::Palette::ink, 1, this)),
      cancel_(new ui::TextButton(QStringLiteral("Cancel"), ui::Palette::ink2, this))
{
    orb_->setBreathing(true);
    orb_->setLevel(0);
    orb_->setListening(false);
    orb_->setHalo(false);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(kFieldPadding, 0, kFieldPadding, 0);
    layout->setSpacing(kFieldSpacing);
    layout->addWidget(orb_, 0, Qt::AlignVCenter);
    layout->addWidget(prompt_, 0, Qt::AlignVCenter);
    layout->addWidget(cancel_, 0, Qt::AlignVCenter);
    setFixedHeight(kHeight);
    // With both directions fixed, the width stays at what the layout's size hint asks for, so the
    // capsule hugs its contents.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(cancel_, &QAbstractButton::clicked, this, &RecordingField::cancelled);
}

QString RecordingField::prompt() const
{
    return prompt_->text();
}

void RecordingField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = ui::Palette::ink.on(this);
    // The factor multiplies the ink's own alpha instead of replacing it: opaque ink ends at 0.14,
    // ink at alpha 0.5 at 0.07.
    fill.setAlphaF(fill.alphaF() * kFillOpacity);
    painter.fillPath(ui::capsule(QRectF(rect())), fill);
}

} // namespace ravlo::settings
