// A copy of the application as far as the instance layer goes, for the tests that start two
// real processes: it claims the instance as `ravlo` does (its argument --open=NAME asks for a
// window), writes "owned" or "handed over" on standard output, and then either ends (handed
// over) or runs on, writing one line per request it hears ("show TOKEN", "open NAME TOKEN",
// "callback ADDRESS"), until it is ended. With --callback=ADDRESS it hands ADDRESS over as
// `ravlo ADDRESS` does, without claiming, and ends, writing nothing.

#include "instance/SingleInstance.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QString window;
    for (const QString &argument : application.arguments().mid(1)) {
        if (argument.startsWith(QLatin1String("--open=")))
            window = argument.mid(7);
        if (argument.startsWith(QLatin1String("--callback="))) {
            ravlo::handOverCallback(argument.mid(11));
            return 0;
        }
    }
    QTextStream out(stdout);
    const std::unique_ptr<ravlo::SingleInstance> instance =
        ravlo::createSingleInstance({QStringLiteral("home"), QStringLiteral("history"), QStringLiteral("learned"),
                                     QStringLiteral("commands"), QStringLiteral("settings")});
    QObject::connect(instance.get(), &ravlo::SingleInstance::claimed, [&](ravlo::SingleInstance::Claim claim) {
        const bool owned = claim == ravlo::SingleInstance::Claim::owned;
        out << (owned ? "owned" : "handed over") << Qt::endl;
        if (!owned)
            QCoreApplication::quit();
    });
    QObject::connect(instance.get(), &ravlo::SingleInstance::showYourselfAsked,
                     [&](const QString &token) { out << "show " << token << Qt::endl; });
    QObject::connect(instance.get(), &ravlo::SingleInstance::openAsked, [&](const QString &name, const QString &token) {
        out << "open " << name << " " << token << Qt::endl;
    });
    QObject::connect(instance.get(), &ravlo::SingleInstance::callbackArrived,
                     [&](const QString &address) { out << "callback " << address << Qt::endl; });
    instance->claim(window);
    return application.exec();
}
