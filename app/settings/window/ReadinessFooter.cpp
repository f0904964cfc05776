/*
 * Shows a readiness line: an orb, a text and the trigger's key. Three AppState signals lead to
 * follow(), which recomputes ready_ and brings the children and the text in line with it. place()
 * positions the orb and the key, and paintEvent() draws the text in the space they leave. The
 * state is held by reference, so it must outlive the widget.
 */
#include "ReadinessFooter.h"

#include <core/state/AppState.h>
#include <engine/protocol/EngineStatus.h>
#include <ui/tokens/Palette.h>
#include <ui/tokens/Typo.h>
#include <ui/widgets/aura/AuraOrb.h>
#include <ui/widgets/surfaces/Keycap.h>

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ravlo::settings {

ReadinessFooter::ReadinessFooter(const AppState &state, QWidget *parent)
    : QWidget(parent), state_(state), orb_(new ui::AuraOrb(this)),
      keycap_(new ui::Keycap({}, ui::Keycap::Style::Surface, false, this))
{
    orb_->setOrbSize(kOrbSize);
    orb_->setLevel(0);
    orb_->setFrozenAt(0.0);
    orb_->setFixedSize(kOrbFrame, kOrbFrame);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(&state, &AppState::statusChanged, this, &ReadinessFooter::follow);
    connect(&state, &AppState::permissionsGrantedChanged, this, &ReadinessFooter::follow);
    connect(&state, &AppState::settingsChanged, this, &ReadinessFooter::follow);
    // The signals report later changes only, so the starting state is read here.
    follow();
}

bool ReadinessFooter::isReady(const std::optional<EngineStatus> &status, const Permissions &permissions)
{
    // An empty status answers false, and testing it first keeps the optional from being read while
    // empty.
    return status && status->ready && permissions.microphone && permissions.accessibility;
}

QString ReadinessFooter::text() const
{
    return ready_ ? QStringLiteral("Ready") : QStringLiteral("Needs a look");
}

QFont ReadinessFooter::font()
{
    return ui::Typo::captionStrong.font();
}

void ReadinessFooter::follow()
{
    ready_ = isReady(state_.status(), state_.permissionsGranted());
    orb_->setMood(ready_ ? ui::AuraMood::Calm : ui::AuraMood::Attention);
    keycap_->setLabel(state_.settings().trigger.key());
    keycap_->setVisible(ready_);
    setAccessibleName(text());
    // A new label can change the key's width while the footer keeps its size, so no resize event
    // would move it. It has to follow setLabel(), whose result sizeHint() reflects.
    place();
    update();
}

QSize ReadinessFooter::sizeHint() const
{
    // The key counts even while it is hidden, so the height does not jump when readiness changes.
    const int content =
        std::max({kOrbFrame, keycap_->sizeHint().height(), int(std::ceil(QFontMetricsF(font()).height()))});
    return {200, content + 2 * kVerticalInset};
}

QRectF ReadinessFooter::textRect() const
{
    const double left = kSideInset + kOrbFrame + kSpacing;
    // A hidden key keeps its geometry, so ready_ decides where the text ends: before the key, or
    // at the side inset. Reading that geometry relies on place() having run for the present size
    // and label.
    const double right = ready_ ? keycap_->geometry().left() - kSpacing : width() - kSideInset;
    // In a footer too narrow for text the width becomes 0, not negative.
    return {left, 0, std::max(0.0, right - left), double(height())};
}

void ReadinessFooter::resizeEvent(QResizeEvent *)
{
    place();
}

void ReadinessFooter::place()
{
    orb_->move(kSideInset, (height() - kOrbFrame) / 2);
    const QSize key = keycap_->sizeHint();
    // Anchored at the right edge, so a longer label grows leftwards and takes room from the text.
    keycap_->setGeometry(width() - kSideInset - key.width(), (height() - key.height()) / 2, key.width(), key.height());
}

void ReadinessFooter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font());
    painter.setPen(ui::Palette::ink2.on(this));
    const QRectF box = textRect();
    // Text that does not fit the box is cut with an ellipsis and so stays clear of the key.
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, box.width()));
}

} // namespace ravlo::settings
