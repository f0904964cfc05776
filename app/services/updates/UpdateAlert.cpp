/*
 * Words the result of an update check and puts it in a message box that does not block the caller.
 * text() picks the sentence by verdict, and show() adds the buttons: a newer release gets one for
 * its download page, the other verdicts a plain OK.
 */
#include "UpdateAlert.h"

#include "base/Log.h"

#include "launcher/Launcher.h"

#include <QMessageBox>
#include <QPushButton>

namespace ravlo::updates::UpdateAlert {

QString text(const UpdateCheck &check, const QString &productName)
{
    switch (check.verdict) {
    case UpdateCheck::Verdict::available: {
        // The three values go into one arg() call, which replaces them together, so a "%2" inside
        // one of them is not filled in by the next.
        QString sentence = QStringLiteral("%1 %2 is available; you have %3. Updates come through your package "
                                          "manager: the download page tells how.")
                               .arg(productName, check.feed.version, check.currentVersion);
        if (!check.feed.notes.isEmpty())
            sentence += QStringLiteral("\n\n") + check.feed.notes;
        return sentence;
    }
    case UpdateCheck::Verdict::upToDate:
        return QStringLiteral("You're up to date: %1 %2 is the newest version.").arg(productName, check.currentVersion);
    case UpdateCheck::Verdict::failed:
        return QStringLiteral("%1 could not check for updates: %2.").arg(productName, check.reason);
    }
    return QString();
}

QMessageBox *show(const UpdateCheck &check, const QString &productName, Launcher &launcher)
{
    auto *box = new QMessageBox();
    // The box deletes itself on closing, so a caller that keeps the returned pointer needs a
    // QPointer, as Updater has.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(productName);
    // Release notes come from the feed; as plain text, any markup in them is shown as typed and
    // not rendered.
    box->setTextFormat(Qt::PlainText);
    box->setText(text(check, productName));
    if (check.verdict == UpdateCheck::Verdict::available) {
        box->setIcon(QMessageBox::Information);
        QPushButton *open = box->addButton(QString::fromLatin1(kOpenPageButton), QMessageBox::AcceptRole);
        box->addButton(QStringLiteral("Later"), QMessageBox::RejectRole);
        box->setDefaultButton(open);
        // The click comes after this function has returned, when `check` may be gone, so the
        // lambda holds its own copy of the address.
        const QUrl page = check.feed.page;
        QObject::connect(open, &QPushButton::clicked, box, [&launcher, page] {
            if (!launcher.open(page))
                qCWarning(Log::app).noquote()
                    << "updates: the desktop did not open the download page" << page.toString();
        });
    } else {
        box->setIcon(check.verdict == UpdateCheck::Verdict::failed ? QMessageBox::Warning : QMessageBox::Information);
        box->addButton(QMessageBox::Ok);
    }
    box->show();
    return box;
}

} // namespace ravlo::updates::UpdateAlert
