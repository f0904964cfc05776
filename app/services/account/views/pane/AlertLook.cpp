/*
 * Gives alerts the theme's colours and fonts and keeps the colours current. follow() dresses a
 * whole alert and markDestructive() a single button; each applies its colours at once, then again
 * whenever ThemeMode signals a change.
 */
#include "AlertLook.h"

#include <ui/tokens/Palette.h>
#include <ui/tokens/ThemeMode.h>
#include <ui/tokens/Typo.h>

#include <QLabel>
#include <QMessageBox>
#include <QWidget>

namespace ravlo::settings::AlertLook {
namespace {

void dress(QWidget &alert)
{
    // Starts from the widget's current palette, so roles not set here keep their colours.
    QPalette palette = alert.palette();
    const QColor surface = ui::Palette::surface.on(&alert), ink = ui::Palette::ink.on(&alert);
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base})
        palette.setColor(role, surface);
    palette.setColor(QPalette::Button, ui::Palette::well.on(&alert));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, ink);
    palette.setColor(QPalette::PlaceholderText, ui::Palette::ink3.on(&alert));
    alert.setPalette(palette);
}

void dressDestructive(QWidget &button)
{
    QPalette palette = button.palette();
    palette.setColor(QPalette::ButtonText, ui::Palette::danger.on(&button));
    button.setPalette(palette);
}

} // namespace

void follow(QWidget &alert)
{
    alert.setFont(ui::Typo::callout.font());
    dress(alert);
    QWidget *dressed = &alert;
    // The alert is the connection's context object: Qt drops the connection when the alert is
    // destroyed, so the captured pointer is not used after that.
    QObject::connect(&ui::ThemeMode::instance(), &ui::ThemeMode::changed, &alert, [dressed] { dress(*dressed); });
}

void setHeadingType(QMessageBox &box)
{
    // Finds the labels by the object names Qt gives them; when one is not found, its font is left
    // alone.
    if (auto *heading = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label")))
        heading->setFont(ui::Typo::bodyStrong.font());
    if (auto *message = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        message->setFont(ui::Typo::callout.font());
}

void markDestructive(QWidget &button)
{
    dressDestructive(button);
    QWidget *marked = &button;
    QObject::connect(&ui::ThemeMode::instance(), &ui::ThemeMode::changed, &button,
                     [marked] { dressDestructive(*marked); });
}

} // namespace ravlo::settings::AlertLook
