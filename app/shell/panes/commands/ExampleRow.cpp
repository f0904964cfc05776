#include "ExampleRow.h"

#include <ui/tokens/Palette.h>
#include <ui/tokens/Symbols.h>
#include <ui/tokens/ThemeMode.h>
#include <ui/tokens/Typo.h>
#include <ui/widgets/text/TextBlock.h>

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>

namespace ravlo::shell {
namespace {

constexpr int kColumnSpacing = 5;
constexpr double kArrowSize = 11;
constexpr int kArrowTop = 20;

// The arrow between the columns: "arrow.right" at 11 points, bold, third ink, 20 below the top.
class ExampleArrow : public QWidget {
public:
    explicit ExampleArrow(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(int(kArrowSize), kArrowTop + int(kArrowSize));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        ui::drawSymbol(painter, QRectF(0, kArrowTop, kArrowSize, kArrowSize), u"arrow.right", kArrowSize,
                       ui::Palette::ink3.on(this), QFont::Bold);
    }
};

// Text shown exactly as given, wrapped to the column's width. QLabel's own minimum size wraps a
// word-wrapped text at a narrow guessed width, which would make a short text two lines tall; this
// one asks for one line at least and leaves its height to heightForWidth.
class WrappedLabel : public QLabel {
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override { return {0, fontMetrics().height()}; }
    QSize sizeHint() const override { return minimumSizeHint(); }
};

QLabel *plainLabel(const QString &text, QFont font, QWidget *parent)
{
    auto *label = new WrappedLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    label->setFont(font);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setContentsMargins(0, 0, 0, 0);
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
    return label;
}

QVBoxLayout *column(const QString &caption, QLabel *text, QWidget *parent)
{
    auto *stack = new QVBoxLayout;
    stack->setSpacing(kColumnSpacing);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(new ui::TextBlock(caption, ui::Typo::captionStrong, ui::Palette::ink3, 1, parent));
    stack->addWidget(text);
    stack->addStretch(1);
    return stack;
}

} // namespace

ExampleRow::ExampleRow(const QString &said, const QString &got, QWidget *parent) : QWidget(parent)
{
    QFont saidFont = ui::Typo::callout.font();
    saidFont.setItalic(true);
    said_ = plainLabel(said, saidFont, this);
    got_ = plainLabel(got, ui::Typo::bodyStrong.font(), this);
    got_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    got_->setCursor(Qt::IBeamCursor);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kPaddingX, kPaddingY, kPaddingX, kPaddingY);
    row->setSpacing(kSpacing);
    row->addLayout(column(QStringLiteral("You say"), said_, this), 1);
    row->addWidget(new ExampleArrow(this), 0, Qt::AlignTop);
    row->addLayout(column(QStringLiteral("RAVLO writes"), got_, this), 1);

    applyColours();
    connect(&ui::ThemeMode::instance(), &ui::ThemeMode::changed, this, &ExampleRow::applyColours);
}

// QLabel draws with its palette, so the colour pairs are resolved into it now and whenever the
// appearance changes.
void ExampleRow::applyColours()
{
    const auto paint = [this](QLabel *label, const ui::ColorPair &colour) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, colour.on(this));
        palette.setColor(QPalette::Text, colour.on(this));
        label->setPalette(palette);
    };
    paint(said_, ui::Palette::ink2);
    paint(got_, ui::Palette::ink);
}

} // namespace ravlo::shell
