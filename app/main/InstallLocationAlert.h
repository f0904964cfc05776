#pragma once

#include <QString>

#include <memory>

class QMessageBox;
class QWidget;

// The alert of a copy that runs from outside its install folder (InstallLocation.h), shown
// before it quits. GUI thread only.
namespace ravlo::InstallLocationAlert {

// The alert, not yet shown: informational, titled and headed "Move RAVLO to its install
// folder", the two paragraphs of explanation below, one button "Quit"; in the interface's
// colours of the desktop's appearance.
std::unique_ptr<QMessageBox> make(QWidget *parent = nullptr);

// Shows the alert and waits until the user quits it (a modal event loop), then looks at the
// bundle's location again: the reason to report as the copy ends, "translocated" or
// "wrong_location" (InstallLocation::reason()).
QString present();

} // namespace ravlo::InstallLocationAlert
