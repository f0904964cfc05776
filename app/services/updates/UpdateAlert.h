#pragma once

#include "UpdateCheck.h"

#include <QString>

class QMessageBox;

namespace ravlo {
class Launcher;
}

namespace ravlo::updates {

// The alert that tells the user what an update check found: a newer release (with a button that
// opens its download page through `launcher`; RAVLO itself downloads and installs nothing), that
// this version is the newest, or that the check failed and why. Every text is plain text.
//
// show() puts up a new alert, not modal, deleted when it closes; `launcher` must outlive it.
// GUI thread only.
namespace UpdateAlert {

inline constexpr char kOpenPageButton[] = "Open Download Page";

QMessageBox *show(const UpdateCheck &check, const QString &productName, Launcher &launcher);

// The alert's sentence for `check`.
QString text(const UpdateCheck &check, const QString &productName);

} // namespace UpdateAlert
} // namespace ravlo::updates
