/*
 * Builds a row of two text fields, an arrow between them and a button that hands both texts to the
 * owner. Every text change in either field runs one check that sets whether the button can be
 * clicked. A click reads the fields at that moment and emits them; storing the pair and emptying
 * the fields are left to the owner.
 */
#include "AddRow.h"

#include "WordSearch.h"

#include <ui/tokens/Palette.h>
#include <ui/tokens/Symbols.h>
#include <ui/widgets/buttons/InkButton.h>
#include <ui/widgets/controls/WellField.h>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

namespace ravlo::shell {
namespace {

// The arrow from what the engine writes to what the user means.
class AddArrow : public QWidget {
public:
    explicit AddArrow(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(int(AddRow::kArrowSize), int(AddRow::kArrowSize));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        ui::drawSymbol(painter, QRectF(rect()), u"arrow.right", AddRow::kArrowSize, ui::Palette::ink3.on(this),
                       QFont::Bold);
    }
};

} // namespace

AddRow::AddRow(QWidget *parent) : ui::Card(16, parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    row->setSpacing(kSpacing);
    heard_ = new ui::WellField(QStringLiteral("What it writes"), QString(), this);
    meant_ = new ui::WellField(QStringLiteral("What you meant"), QString(), this);
    add_ = new ui::InkButton(QStringLiteral("Add"), false, this);
    // Equal stretch lets the two fields share the spare width, while the arrow and the button take
    // none.
    row->addWidget(heard_, 1, Qt::AlignVCenter);
    row->addWidget(new AddArrow(this), 0, Qt::AlignVCenter);
    row->addWidget(meant_, 1, Qt::AlignVCenter);
    row->addWidget(add_, 0, Qt::AlignVCenter);

    connect(heard_->lineEdit(), &QLineEdit::textChanged, this, &AddRow::followTexts);
    connect(meant_->lineEdit(), &QLineEdit::textChanged, this, &AddRow::followTexts);
    connect(add_, &QAbstractButton::clicked, this, [this] { emit submitted(heard(), meant()); });
    // No textChanged has arrived yet, so the button's first state is set here. The call must
    // follow the creation of both fields and the button, as it uses all three.
    followTexts();
}

QString AddRow::heard() const
{
    return heard_->text();
}

QString AddRow::meant() const
{
    return meant_->text();
}

void AddRow::clear()
{
    heard_->setText(QString());
    meant_->setText(QString());
}

// Looks at both fields whichever one changed: "kowalski" beside a field of spaces keeps the button
// disabled.
void AddRow::followTexts()
{
    add_->setEnabled(!words::isBlank(heard()) && !words::isBlank(meant()));
}

} // namespace ravlo::shell
