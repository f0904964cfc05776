#include "LaunchCommand.h"

#include "core/base/Paths.h"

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

QString absoluteVariable(const QProcessEnvironment &environment, const QString &name)
{
    const QString value = environment.value(name);
    return value.startsWith(QLatin1Char('/')) ? QDir::cleanPath(value) : QString();
}

QString temporaryFolder(const QProcessEnvironment &environment)
{
    const QString tmp = absoluteVariable(environment, QStringLiteral("TMPDIR"));
    return tmp.isEmpty() ? QStringLiteral("/tmp") : tmp;
}

// The application's cache folder, made (mode 0700) when missing, since bubblewrap binds only
// folders that exist. Empty when it cannot be made.
QString cacheFolder(const QProcessEnvironment &environment)
{
    QString base = absoluteVariable(environment, QStringLiteral("XDG_CACHE_HOME"));
    if (base.isEmpty()) {
        const QString home = absoluteVariable(environment, QStringLiteral("HOME"));
        base = (home.isEmpty() ? QDir::homePath() : home) + QStringLiteral("/.cache");
    }
    const QString folder = base + QStringLiteral("/Corvanel");
    if (QFileInfo(folder).isDir())
        return folder;
    return Paths::ensurePrivateFolder(folder) ? folder : QString();
}

// The application's logs folder in the data folder, made (mode 0700) when missing, so that the
// sandbox can bind it read-only over the engine's writable data folder. A link or a file in its
// place (which an engine could have put there) is removed first: the application writes its
// logs there and must not write through it. Empty when it cannot be made.
QString logsFolder(const QString &dataFolder)
{
    const QString folder = dataFolder + QStringLiteral("/logs");
    const QFileInfo info(folder);
    if (info.isSymLink() || (info.exists() && !info.isDir()))
        QFile::remove(folder);
    return Paths::ensurePrivateFolder(folder) ? folder : QString();
}

bool isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

} // namespace

QStringList LaunchCommand::engineArguments(const QString &socketPath)
{
    return {QStringLiteral("-m"), QStringLiteral("rv"), QStringLiteral("daemon"), QStringLiteral("--socket"),
            socketPath};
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
    return environment;
}

SandboxRules::Parameters LaunchCommand::sandboxParameters(const Input &input)
{
    const QString tmp = temporaryFolder(input.applicationEnvironment);
    QString cache = cacheFolder(input.applicationEnvironment);
    if (cache.isEmpty())
        cache = tmp;
    const QString logs = logsFolder(input.dataFolder);
    return {placeFor(input.bundleFolder), placeFor(input.dataFolder), placeFor(tmp), placeFor(cache),
            logs.isEmpty() ? SandboxRules::Place{} : placeFor(logs)};
}

std::optional<QStringList> LaunchCommand::sandboxed(const Input &input, const QStringList &engineArguments,
                                                    QString *problem)
{
    const auto fail = [problem](const QString &why) -> std::optional<QStringList> {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
    if (!isExecutableFile(input.sandboxLauncher))
        return fail(QStringLiteral("%1 is not an executable file").arg(input.sandboxLauncher));
    QString error;
    const std::optional<QString> rules = input.readRules(&error);
    if (!rules)
        return fail(error);
    std::optional<QStringList> arguments = SandboxRules::bwrapArguments(*rules, sandboxParameters(input), &error);
    if (!arguments)
        return fail(QStringLiteral("the sandbox rules cannot be used: ") + error);
    if (input.infoFd >= 0)
        *arguments << QStringLiteral("--info-fd") << QString::number(input.infoFd);
    *arguments << QStringLiteral("--") << input.engineProgram << engineArguments;
    return arguments;
}

LaunchCommand LaunchCommand::make(const Input &input)
{
    LaunchCommand command;
    const QStringList engine = engineArguments(input.socketPath);
    if (std::optional<QStringList> arguments = sandboxed(input, engine, &command.sandboxProblem)) {
        command.program = input.sandboxLauncher;
        command.arguments = *arguments;
        command.isSandboxed = true;
        command.sandboxProblem.clear();
    } else {
        command.program = input.engineProgram;
        command.arguments = engine;
    }
    command.environment = environmentFor(input);
    command.workingFolder = input.dataFolder;
    return command;
}

} // namespace ravlo
