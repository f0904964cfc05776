/*
 * Turns one Input into everything needed to start the engine process, sandboxed or not. make()
 * builds the engine's own arguments first; with the sandbox off they are the command, otherwise
 * sandboxed() puts them behind the launcher's options, which come from the rule text and the
 * folders that sandboxParameters() creates and resolves. A step that fails hands back an empty
 * optional and a reason, and make() then leaves the program empty. No process is started here, and
 * descriptors are only written as numbers, so they must be open under those numbers when the
 * launcher runs.
 */
#include "LaunchCommand.h"

#include "base/Paths.h"

#include <QDir>
#include <QFileInfo>

namespace ravlo {
namespace {

// The path with symbolic links resolved, or the path itself when that fails.
QString resolved(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

SandboxRules::Place placeFor(const QString &path)
{
    return {resolved(path), path};
}

// A value that is unset, empty or relative gives an empty string, so the caller falls through to
// its next choice; "/home/u//cache/" becomes "/home/u/cache".
QString absoluteVariable(const QProcessEnvironment &environment, const QString &name)
{
    const QString value = environment.value(name);
    return value.startsWith(QLatin1Char('/')) ? QDir::cleanPath(value) : QString();
}

// The application's cache folder, $XDG_CACHE_HOME/Corvanel or ~/.cache/Corvanel.
QString cacheFolder(const QProcessEnvironment &environment)
{
    QString base = absoluteVariable(environment, QStringLiteral("XDG_CACHE_HOME"));
    if (base.isEmpty()) {
        const QString home = absoluteVariable(environment, QStringLiteral("HOME"));
        base = (home.isEmpty() ? QDir::homePath() : home) + QStringLiteral("/.cache");
    }
    return base + QStringLiteral("/Corvanel");
}

// `folder`, made private (mode 0700) when missing; false when it cannot be made.
bool existingFolder(const QString &folder)
{
    // A folder that is already there is accepted as it is, with its mode unchanged.
    return QFileInfo(folder).isDir() || Paths::ensurePrivateFolder(folder);
}

bool isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

} // namespace

bool LaunchCommand::sandboxOffIn(const QProcessEnvironment &environment)
{
    return environment.value(QStringLiteral("RAVLO_ENGINE_SANDBOX")) == QLatin1String("off");
}

QStringList LaunchCommand::engineArguments(const QString &socketPath, int handoverFd)
{
    QStringList arguments{QStringLiteral("-m"), QStringLiteral("rv"), QStringLiteral("daemon"),
                          QStringLiteral("--socket"), socketPath};
    // Zero is a valid descriptor, so only a negative number means none.
    if (handoverFd >= 0)
        arguments << QStringLiteral("--handover-fd") << QString::number(handoverFd);
    return arguments;
}

const QStringList &LaunchCommand::inheritedEnvironment()
{
    static const QStringList names{QStringLiteral("HOME"),    QStringLiteral("USER"), QStringLiteral("LOGNAME"),
                                   QStringLiteral("TMPDIR"),  QStringLiteral("LANG"), QStringLiteral("LC_ALL"),
                                   QStringLiteral("LC_CTYPE")};
    return names;
}

QProcessEnvironment LaunchCommand::engineEnvironment(const QProcessEnvironment &from)
{
    QProcessEnvironment reduced;
    // A name that is not set stays unset in the result instead of becoming empty.
    for (const QString &name : inheritedEnvironment())
        if (from.contains(name))
            reduced.insert(name, from.value(name));
    return reduced;
}

QProcessEnvironment LaunchCommand::environmentFor(const Input &input)
{
    QProcessEnvironment environment = engineEnvironment(input.applicationEnvironment);
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin:/usr/sbin:/sbin"));
    environment.insert(QStringLiteral("RAVLO_ENGINE_DIR"), input.engineFolder);
    environment.insert(QStringLiteral("CORVANEL_HOME"), input.dataFolder);
    const QString models = input.bundleFolder + QStringLiteral("/models");
    if (QFileInfo(models).isDir())
        environment.insert(QStringLiteral("RAVLO_BUNDLED_MODELS"), models);
    environment.insert(QStringLiteral("OMP_NUM_THREADS"), QStringLiteral("1"));
    environment.insert(QStringLiteral("RAVLO_SUPERVISOR_PID"), QString::number(input.supervisorPid));
    // This has to follow engineEnvironment(), whose inherited TMPDIR it replaces; that one may
    // name a folder that does not exist inside the sandbox.
    if (!input.sandboxOff)
        environment.insert(QStringLiteral("TMPDIR"), QStringLiteral("/tmp"));
    return environment;
}

std::optional<SandboxRules::Parameters> LaunchCommand::sandboxParameters(const Input &input, QString *problem)
{
    const QString engine = input.dataFolder + QStringLiteral("/engine");
    const QString cache = cacheFolder(input.applicationEnvironment);
    // Both folders must exist before placeFor() resolves them: canonicalFilePath() is empty for a
    // missing folder, and the path would then be used with its symbolic links unresolved.
    for (const QString &folder : {engine, cache}) {
        if (!existingFolder(folder)) {
            if (problem)
                *problem = QStringLiteral("the folder %1 could not be made").arg(folder);
            return std::nullopt;
        }
    }
    return SandboxRules::Parameters{placeFor(input.bundleFolder), placeFor(input.dataFolder), placeFor(engine),
                                    placeFor(cache)};
}

std::optional<QStringList> LaunchCommand::sandboxed(const Input &input, const QStringList &engineArguments,
                                                    QString *problem)
{
    const auto fail = [problem](const QString &why) -> std::optional<QStringList> {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
    // Tested first, so an unusable launcher is reported before the rule text is read or a folder
    // is created.
    if (!isExecutableFile(input.sandboxLauncher))
        return fail(QStringLiteral("%1 is not an executable file").arg(input.sandboxLauncher));
    QString error;
    const std::optional<QString> rules = input.readRules(&error);
    if (!rules)
        return fail(error);
    const std::optional<SandboxRules::Parameters> parameters = sandboxParameters(input, &error);
    if (!parameters)
        return fail(error);
    // The options gathered from here on must all stand before the "--", after which bubblewrap
    // takes the words as the program to run and its arguments.
    std::optional<QStringList> arguments = SandboxRules::bwrapArguments(*rules, *parameters, &error);
    if (!arguments)
        return fail(QStringLiteral("the sandbox rules cannot be used: ") + error);
    *arguments << QStringLiteral("--cap-drop") << QStringLiteral("ALL");
    if (input.seccompFd >= 0)
        *arguments << QStringLiteral("--seccomp") << QString::number(input.seccompFd);
    if (input.unprivilegedUser)
        *arguments << QStringLiteral("--unshare-user") << QStringLiteral("--uid") << QString::number(kUnprivilegedId)
                   << QStringLiteral("--gid") << QString::number(kUnprivilegedId);
    if (input.infoFd >= 0)
        *arguments << QStringLiteral("--info-fd") << QString::number(input.infoFd);
    *arguments << QStringLiteral("--") << input.engineProgram << engineArguments;
    return arguments;
}

LaunchCommand LaunchCommand::make(const Input &input)
{
    LaunchCommand command;
    const QStringList engine = engineArguments(input.socketPath, input.handoverFd);
    // When sandboxed() fails, neither branch runs: the program stays empty and sandboxProblem
    // keeps the reason, with no fallback to the bare engine.
    if (input.sandboxOff) {
        command.program = input.engineProgram;
        command.arguments = engine;
        command.isUnconfinedOnPurpose = true;
    } else if (std::optional<QStringList> arguments = sandboxed(input, engine, &command.sandboxProblem)) {
        command.program = input.sandboxLauncher;
        command.arguments = *arguments;
        command.isSandboxed = true;
        command.sandboxProblem.clear();
    }
    // Filled in even when no program was chosen, so canStart() is what tells whether the command
    // is usable.
    command.environment = environmentFor(input);
    command.workingFolder = input.dataFolder;
    return command;
}

} // namespace ravlo
