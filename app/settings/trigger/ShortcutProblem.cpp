/*
 * Shows one warning line chosen from two sources: a text handed in by the owner, and the hot-key
 * manager's registration problem. A change of either leads to refresh(), which asks text() for the
 * winner and shows or hides the widget to match. The symbol is painted by hand in a margin that
 * the layout keeps free for it.
 */
#include "ShortcutProblem.h"

#include "core/keys/HotkeyManager.h"

#include <ui/tokens/Palette.h>
#include <ui/tokens/Symbols.h>
#include <ui/tokens/Typo.h>
#include <ui/widgets/text/TextBlock.h>

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>

namespace ravlo::settings {
namespace {

constexpr double kSymbolSize = 12; // the caption's size
constexpr int kGap = 5;            // between the symbol and the text

} // namespace

ShortcutProblem::ShortcutProblem(HotkeyManager &hotkeys, const QString &recorded, bool compact, QWidget *parent)
    : QWidget(parent), hotkeys_(hotkeys), recorded_(recorded), compact_(compact),
      label_(new ui::TextBlock(QString(), ui::Theme::Typography::caption, ui::Palette::warning, 0, this))
{
    auto *layout = new QHBoxLayout(this);
    // The left margin is 12 + 5 = 17, so a compact line of 260 leaves 243 for the text.
    layout->setContentsMargins(int(kSymbolSize) + kGap, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(label_);
    if (compact_)
        setMaximumWidth(kCompactWidth);
    connect(&hotkeys_, &HotkeyManager::registrationProblemChanged, this, &ShortcutProblem::refresh);
    refresh();
}

void ShortcutProblem::setRecorded(const QString &recorded)
{
    if (recorded == recorded_)
        return;
    recorded_ = recorded;
    refresh();
}

QString ShortcutProblem::text() const
{
    // An empty recorded text means no refusal, so clearing it uncovers a registration problem that
    // is still standing.
    return recorded_.isEmpty() ? hotkeys_.registrationProblem() : recorded_;
}

void ShortcutProblem::refresh()
{
    const QString shown = text();
    label_->setText(shown);
    setVisible(!shown.isEmpty());
    updateGeometry();
}

// The symbol sits on the first line of the text, centred in its height.
void ShortcutProblem::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetricsF metrics(ui::Theme::Typography::caption.font());
    const double lineHeight = metrics.height();
    // With a line height of 16 the box starts at y = 2, however many lines the text wraps onto.
    const QRectF box(0, (lineHeight - kSymbolSize) / 2, kSymbolSize, kSymbolSize);
    ui::drawSymbol(painter, box, u"exclamationmark.circle", kSymbolSize, ui::Palette::warning.on(this));
}

} // namespace ravlo::settings
