/*
 * Holds the shape, colour and radius for a subclass to paint; each setter stores its value and
 * schedules a repaint. The first instance registers an accessibility factory, through which Qt
 * gets an interface without a role, marked invisible, for a decoration.
 */
#include "ShapeDecoration.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace ravlo::ui {
namespace {

// What assistive technology is told of a decoration: nothing to present.
class DecorationAccessible final : public QAccessibleWidget {
public:
    explicit DecorationAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = true;
        state.focusable = false;
        return state;
    }
};

QAccessibleInterface *decorationFactory(const QString &, QObject *object)
{
    // The cast matches subclasses too; null for other objects lets Qt go on to its other
    // factories.
    if (auto *decoration = qobject_cast<ShapeDecoration *>(object))
        return new DecorationAccessible(decoration);
    return nullptr;
}

} // namespace

ShapeDecoration::ShapeDecoration(QWidget *parent) : QWidget(parent)
{
    // A static local is initialised once per process, at the first construction, however many
    // decorations follow.
    static const bool installed = [] {
        QAccessible::installFactory(decorationFactory);
        return true;
    }();
    (void)installed;
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void ShapeDecoration::setShape(const QPainterPath &shape)
{
    shape_ = shape;
    update();
}

void ShapeDecoration::setColor(const QColor &color)
{
    color_ = color;
    update();
}

void ShapeDecoration::setRadius(double radius)
{
    radius_ = radius;
    update();
}

} // namespace ravlo::ui
