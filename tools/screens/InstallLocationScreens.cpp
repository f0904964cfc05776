// The alert of a copy that runs outside its install folder, as it is shown.
#include "Screens.h"

#include <main/InstallLocationAlert.h>

#include <QMessageBox>

RAVLO_SCREENS(installLocationScreens)
{
    book.add(QStringLiteral("install-location"), QStringLiteral("alert"), [](ravlo::screens::Stage &) {
        std::unique_ptr<QWidget> box = ravlo::InstallLocationAlert::make();
        // Laid out as when it is shown: a message box sizes itself as it is shown.
        box->show();
        return box;
    });
}
