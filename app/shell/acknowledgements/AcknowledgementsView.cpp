/*
 * Builds the sheet as a fixed header over one exchangeable body. The constructor lays out the
 * header, the divider and an empty body; the first show then calls load(), which asks the source
 * for its result. That result arrives in setResult(), which picks the phase, has the matching body
 * built and hands it to showBody() to take the old one's place. The sheet paints its own canvas,
 * and the scroll area is made transparent so that the canvas stays visible behind the credits.
 */
#include "AcknowledgementsView.h"

#include "AcknowledgementsSource.h"
#include "AlignedText.h"
#include "CreditRow.h"

#include <launcher/Launcher.h>
#include <settings/kit/SettingsSection.h>
#include <tasks/Tasks.h>
#include <ui/tokens/Palette.h>
#include <ui/widgets/buttons/CapsuleButton.h>
#include <ui/widgets/surfaces/InsetDivider.h>
#include <ui/widgets/text/TextBlock.h>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ravlo::shell {
namespace {

constexpr ui::FontToken kTitleFont{13, QFont::DemiBold};
constexpr double kButtonHeight = 30;

// Gives both header buttons the same ink and height, so that they line up in the row.
ui::CapsuleButton *capsule(const QString &title, QWidget *parent)
{
    return new ui::CapsuleButton(title, ui::Palette::ink, /*destructive=*/false, kButtonHeight, parent);
}

} // namespace

AcknowledgementsView::AcknowledgementsView(AcknowledgementsSource &source, Launcher &launcher, QWidget *parent)
    : QDialog(parent), source_(source), launcher_(launcher)
{
    setWindowTitle(QStringLiteral("Acknowledgements"));
    // Blocks the parent window while the sheet is open, but not the application's unrelated
    // windows.
    setWindowModality(Qt::WindowModal);
    setFixedSize(kSize);
    stack_ = new QVBoxLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->setSpacing(0);
    stack_->addWidget(makeHeader());
    stack_->addWidget(new ui::InsetDivider(0, 1, 1, this));
    // The empty body comes last because showBody() appends to the end of the stack: placed
    // earlier, it would sit above the header or the divider.
    showBody(new QWidget(this));
}

QWidget *AcknowledgementsView::makeHeader()
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(18, 12, 18, 12);
    row->setSpacing(8);
    row->addWidget(new ui::TextBlock(QStringLiteral("Acknowledgements"), kTitleFont, ui::Palette::ink, 1, header), 0,
                   Qt::AlignVCenter);
    row->addStretch(1);
    // Decided once, when the sheet is built: without the file, fullLicences_ stays null and no
    // button is added, even if the file turns up later.
    if (source_.fullNotices()) {
        fullLicences_ = capsule(QStringLiteral("Full licences"), header);
        connect(fullLicences_, &QAbstractButton::clicked, this, &AcknowledgementsView::openNotices);
        row->addWidget(fullLicences_, 0, Qt::AlignVCenter);
    }
    // Made whether or not there are notices, since keyPressEvent() clicks it without a null check.
    done_ = capsule(QStringLiteral("Done"), header);
    connect(done_, &QAbstractButton::clicked, this, &QDialog::accept);
    row->addWidget(done_, 0, Qt::AlignVCenter);
    return header;
}

void AcknowledgementsView::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    load();
}

// Return and Enter are the default action: "Done". Escape closes the dialog as well (QDialog).
void AcknowledgementsView::keyPressEvent(QKeyEvent *event)
{
    // Enter on the numeric keypad arrives with KeypadModifier, so that counts as unmodified here.
    // Other combinations, such as Shift+Return, go on to QDialog.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            done_->click();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

void AcknowledgementsView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), ui::Palette::canvas.on(this));
}

// The sheet's task: once, and only while the sheet lives, the shared result moves the phase.
void AcknowledgementsView::load()
{
    // A sheet can be hidden and shown again while the read is still running. The phase is then
    // still loading, so asked_ is what stops a second request.
    if (phase_ != Phase::loading || asked_)
        return;
    asked_ = true;
    continueOn(source_.loaded(), this, [this](const std::optional<Acknowledgements> &result) { setResult(result); });
}

void AcknowledgementsView::setResult(const std::optional<Acknowledgements> &result)
{
    // The phase leaves loading once; a later result would otherwise replace a body already on
    // view.
    if (phase_ != Phase::loading)
        return;
    // The credits, the phase and the body are all in place before the signal, so a slot that asks
    // the sheet sees the new state.
    acknowledgements_ = result;
    phase_ = result ? Phase::ready : Phase::unwritten;
    showBody(result ? makeReady(*result) : makeUnwritten());
    emit phaseChanged(phase_);
}

// Swaps the body below the header. The old one leaves the layout at once but is destroyed later,
// from the event loop, so code still running in it can finish. The stretch of 1 gives the body the
// height that the header and divider leave.
void AcknowledgementsView::showBody(QWidget *body)
{
    if (body_) {
        stack_->removeWidget(body_);
        body_->deleteLater();
    }
    body_ = body;
    stack_->addWidget(body_, 1);
}

QWidget *AcknowledgementsView::makeUnwritten()
{
    auto *area = new QWidget(this);
    auto *column = new QVBoxLayout(area);
    column->setContentsMargins(24, 24, 24, 24);
    column->addWidget(
        new AlignedText(kUnwrittenText, ui::Theme::Typography::body, ui::Palette::ink2, Qt::AlignHCenter, area));
    column->addStretch(1);
    return area;
}

QWidget *AcknowledgementsView::makeReady(const Acknowledgements &acknowledgements)
{
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the viewport's width, so long texts wrap and grow downwards. This matters
    // because the horizontal bar is off: wider content could not be scrolled to.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->viewport()->setAutoFillBackground(false);

    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(16);
    for (const Acknowledgements::Group &group : acknowledgements.groups) {
        auto *section = new settings::SettingsSection(group.title, content);
        for (qsizetype k = 0; k < group.entries.size(); ++k) {
            // Dividers go between rows only: three entries get two, before the second and the
            // third, and a single entry gets none.
            if (k >= 1)
                section->addRow(new ui::InsetDivider(12, 0.35, 1, section));
            section->addRow(new CreditRow(group.entries[k], section));
        }
        column->addWidget(section);
    }
    if (acknowledgements.footnote) {
        auto *footnote =
            new ui::TextBlock(*acknowledgements.footnote, ui::Theme::Typography::help, ui::Palette::ink2, 0, content);
        footnote->setContentsMargins(2, 0, 2, 0);
        auto *padded = new QHBoxLayout;
        padded->setContentsMargins(2, 0, 2, 0);
        padded->addWidget(footnote);
        column->addLayout(padded);
    }
    // Takes up spare height, so that a short list stays at the top instead of spreading out.
    column->addStretch(1);
    // setWidget() turns on the content's background filling, so the call that turns it off has to
    // come after this one.
    scroll->setWidget(content);
    // The sheet's canvas shows through: QScrollArea fills its viewport and the widget it is
    // given with the style's colours, which are the day ones whatever the appearance.
    content->setAutoFillBackground(false);
    QPalette clear = scroll->palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    clear.setColor(QPalette::Base, Qt::transparent);
    scroll->setPalette(clear);
    scroll->viewport()->setPalette(clear);
    return scroll;
}

void AcknowledgementsView::openNotices()
{
    // Looks for the file again, as it may have gone since the header was built; the click then
    // does nothing.
    if (const std::optional<QUrl> notices = source_.fullNotices())
        launcher_.open(*notices);
}

} // namespace ravlo::shell
