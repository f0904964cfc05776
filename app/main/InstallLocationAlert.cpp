#include "InstallLocationAlert.h"

#include "InstallLocation.h"

#include <ui/tokens/Palette.h>
#include <ui/tokens/Typo.h>

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace ravlo::InstallLocationAlert {

namespace {

const QString kTitle = QStringLiteral("Move RAVLO to its install folder");
const QString kWhy = QStringLiteral(
    "RAVLO needs to stay where it is installed, so that starting at login keeps working. Run from removable media "
    "or a temporary folder, it is gone the next time you open it.");
const QString kWhat = QStringLiteral("Install RAVLO with its package, then open it from there.");

// The tokens' colours for the parts of a message box: the surface behind the text, the well
// under the button, ink for every text.
void dress(QMessageBox &box)
{
    QPalette palette = box.palette();
    const QColor surface = ui::Palette::surface.on(&box), ink = ui::Palette::ink.on(&box);
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base})
        palette.setColor(role, surface);
    palette.setColor(QPalette::Button, ui::Palette::well.on(&box));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, ink);
    box.setPalette(palette);
}

} // namespace

std::unique_ptr<QMessageBox> make(QWidget *parent)
{
    auto box = std::make_unique<QMessageBox>(parent);
    box->setIcon(QMessageBox::Information);
    box->setWindowTitle(kTitle);
    box->setTextFormat(Qt::PlainText);
    box->setText(kTitle);
    box->setInformativeText(kWhy + QStringLiteral("\n\n") + kWhat);
    QPushButton *quit = box->addButton(QStringLiteral("Quit"), QMessageBox::AcceptRole);
    box->setDefaultButton(quit);
    box->setEscapeButton(quit);
    // The interface's type, not the platform's default font: the heading stands out from the
    // explanation, as an alert's message does.
    box->setFont(ui::Typo::callout.font());
    if (auto *heading = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")))
        heading->setFont(ui::Typo::bodyStrong.font());
    dress(*box);
    return box;
}

QString present()
{
    const std::unique_ptr<QMessageBox> box = make();
    box->exec();
    return InstallLocation::reason(InstallLocation::bundlePath());
}

} // namespace ravlo::InstallLocationAlert
