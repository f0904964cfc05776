/*
 * Reads the sandbox rule text out of an executable's ELF section and translates it, line by line,
 * into bubblewrap options. fromRunningExecutable() names the process's own file and leaves the
 * reading to fromExecutable(); bwrapArguments() then looks each rule word up in the table of
 * ruleShapes() and has placeNamed() turn an operand into a pair of paths. The first bad line ends
 * the translation with no arguments at all, so a partly understood text is not applied in part.
 * Nothing is kept between calls but constant lookup objects built on first use.
 */
#include "SandboxRules.h"

#include "engine/seal/ElfSection.h"

#include <QHash>
#include <QRegularExpression>

// The rule text itself, in the generated source of the section (see supervisor.cmake). It is
// read from the executable file rather than from memory, but it has to be referenced from here
// so that the linker takes its object out of the static library.
extern "C" const char ravlo_sandbox_rules[];

namespace ravlo {
namespace {

// What follows a rule's option in the argument list: nothing, an outside and an inside path, or
// the inside path alone.
enum class Operand { none, bind, place };

struct RuleShape {
    QString option;
    Operand operand;
};

const QHash<QString, RuleShape> &ruleShapes()
{
    static const QHash<QString, RuleShape> shapes{
        {QStringLiteral("unshare-all"), {QStringLiteral("--unshare-all"), Operand::none}},
        {QStringLiteral("unshare-pid"), {QStringLiteral("--unshare-pid"), Operand::none}},
        {QStringLiteral("unshare-net"), {QStringLiteral("--unshare-net"), Operand::none}},
        {QStringLiteral("die-with-parent"), {QStringLiteral("--die-with-parent"), Operand::none}},
        {QStringLiteral("new-session"), {QStringLiteral("--new-session"), Operand::none}},
        {QStringLiteral("as-pid-1"), {QStringLiteral("--as-pid-1"), Operand::none}},
        {QStringLiteral("ro-bind"), {QStringLiteral("--ro-bind"), Operand::bind}},
        {QStringLiteral("ro-bind-try"), {QStringLiteral("--ro-bind-try"), Operand::bind}},
        {QStringLiteral("bind"), {QStringLiteral("--bind"), Operand::bind}},
        {QStringLiteral("bind-try"), {QStringLiteral("--bind-try"), Operand::bind}},
        {QStringLiteral("proc"), {QStringLiteral("--proc"), Operand::place}},
        {QStringLiteral("dev"), {QStringLiteral("--dev"), Operand::place}},
        {QStringLiteral("tmpfs"), {QStringLiteral("--tmpfs"), Operand::place}},
        {QStringLiteral("chdir"), {QStringLiteral("--chdir"), Operand::place}},
    };
    return shapes;
}

// Parameter names are matched in exact case, and any other word must begin with "/". A literal
// path stands for itself on both sides and is not resolved, so "/usr" gives the pair "/usr",
// "/usr". An empty word gives none, which is how a rule with its path missing is refused.
std::optional<SandboxRules::Place> placeNamed(const QString &word, const SandboxRules::Parameters &parameters)
{
    if (word == QLatin1String("BUNDLE"))
        return parameters.bundle;
    if (word == QLatin1String("DATA"))
        return parameters.data;
    if (word == QLatin1String("ENGINE"))
        return parameters.engine;
    if (word == QLatin1String("CACHE"))
        return parameters.cache;
    if (word.startsWith(QLatin1Char('/')))
        return SandboxRules::Place{word, word};
    return std::nullopt;
}

} // namespace

std::optional<QString> SandboxRules::fromRunningExecutable(QString *error)
{
    // A volatile read keeps the reference (and so the section) in the linked program.
    static_cast<void>(*static_cast<const volatile char *>(ravlo_sandbox_rules));
    // The kernel's link to the calling process's own file, so the lookup does not depend on the
    // name or folder the program was started with.
    return fromExecutable(QStringLiteral("/proc/self/exe"), error);
}

std::optional<QString> SandboxRules::fromExecutable(const QString &executable, QString *error)
{
    QString problem;
    const std::optional<QByteArray> bytes = ElfSection::read(executable, kSectionName, &problem);
    if (!bytes) {
        if (error)
            *error = QStringLiteral("the sandbox rules could not be read: ") + problem;
        return std::nullopt;
    }
    // Refused here so that the message names the file; an empty text would otherwise fail later
    // for lacking unshare-all.
    if (bytes->isEmpty()) {
        if (error)
            *error = QStringLiteral("the sandbox rules in %1 are empty").arg(executable);
        return std::nullopt;
    }
    return QString::fromUtf8(*bytes);
}

std::optional<QStringList> SandboxRules::bwrapArguments(const QString &text, const Parameters &parameters,
                                                        QString *error)
{
    const auto fail = [error](const QString &why) -> std::optional<QStringList> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    static const QRegularExpression space(QStringLiteral("\\s+"));

    QStringList arguments;
    bool unsharesAll = false;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const QString line = lines[index].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // Blank and comment lines are counted too, so the number matches the line in the text.
        const QString where = QStringLiteral("line %1: ").arg(index + 1);
        const qsizetype gap = line.indexOf(space);
        const QString word = gap < 0 ? line : line.left(gap);
        // Everything after the first gap is one operand, so a path may hold spaces: "bind /srv/my
        // data" gives "/srv/my data".
        const QString operand = gap < 0 ? QString() : line.mid(gap).trimmed();

        const auto shape = ruleShapes().constFind(word);
        if (shape == ruleShapes().constEnd())
            return fail(where + QStringLiteral("unknown rule \"%1\"").arg(word));
        if (shape->operand == Operand::none) {
            if (!operand.isEmpty())
                return fail(where + QStringLiteral("\"%1\" takes no path").arg(word));
            arguments << shape->option;
            unsharesAll = unsharesAll || word == QLatin1String("unshare-all");
            continue;
        }
        const std::optional<Place> place = placeNamed(operand, parameters);
        if (!place)
            return fail(where +
                        QStringLiteral("\"%1\" needs an absolute path or BUNDLE, DATA, ENGINE or CACHE").arg(word));
        // With DATA at /mnt/d outside and /home/u/data inside, "bind DATA" adds "--bind",
        // "/mnt/d", "/home/u/data", while "chdir DATA" adds "--chdir", "/home/u/data".
        if (shape->operand == Operand::bind)
            arguments << shape->option << place->outside << place->inside;
        else
            arguments << shape->option << place->inside;
    }
    if (!unsharesAll)
        return fail(QStringLiteral("the sandbox rules do not include unshare-all"));
    return arguments;
}

} // namespace ravlo
