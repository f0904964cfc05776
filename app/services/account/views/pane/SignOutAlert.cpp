#include "SignOutAlert.h"

#include "AlertLook.h"

#include <core/base/Edition.h>

#include <QPushButton>

namespace ravlo::settings {

SignOutAlert::SignOutAlert(QWidget *parent)
    : QMessageBox(parent), cancel_(addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole)),
      signOut_(addButton(QStringLiteral("Sign out"), QMessageBox::DestructiveRole))
{
    setWindowTitle(Edition::productName());
    setIcon(QMessageBox::NoIcon);
    setTextFormat(Qt::PlainText);
    setText(QStringLiteral("Sign out of RAVLO?"));
    setInformativeText(QStringLiteral("Nothing on this computer is deleted."));
    setEscapeButton(cancel_);
    setDefaultButton(cancel_);
    AlertLook::follow(*this);
    AlertLook::setHeadingType(*this);
    AlertLook::markDestructive(*signOut_);
}

} // namespace ravlo::settings
