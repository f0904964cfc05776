#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace ravlo {

// The engine's sandbox: a rule text of our own, compiled into the application executable as
// the ELF section ".ravlo_sandbox" (from resources/sandbox.rules) and translated into
// bubblewrap's arguments at each launch.
//
// The text holds one rule per line; blank lines and lines starting with "#" are free:
//
//     unshare-all | unshare-pid | unshare-net | die-with-parent | new-session | as-pid-1
//     ro-bind PLACE | ro-bind-try PLACE | bind PLACE | bind-try PLACE
//     proc PLACE | dev PLACE | tmpfs PLACE | chdir PLACE
//
// Each rule becomes the bubblewrap option of the same name. PLACE is an absolute path, or one
// of the parameters BUNDLE (the install folder), DATA (the data folder), ENGINE (the engine's
// own folder in it: its store, recordings and socket) and CACHE. A bind of a parameter mounts
// its real
// (symbolic links resolved) folder at the path the engine is told about, so the paths in the
// engine's arguments and environment work inside the sandbox; the other rules name the path
// inside. Rules keep their order, which is bubblewrap's mount order: a later bind covers an
// earlier one (the bundle is bound read-only after the private /tmp, so that a bundle under
// /tmp is seen at all, and read-only).
//
// A text without "unshare-all" confines nothing worth the name and is not used.
class SandboxRules {
public:
    // One parameter: its real folder outside and the path the engine uses inside.
    struct Place {
        QString outside;
        QString inside;
    };
    struct Parameters {
        Place bundle;
        Place data;
        Place engine;
        Place cache;
    };

    static constexpr char kSectionName[] = ".ravlo_sandbox";

    // The rule text of the running executable, read back from /proc/self/exe. None, with
    // `error` set, when the section is missing, empty or unreadable. Invalid UTF-8 is
    // replaced, not refused.
    static std::optional<QString> fromRunningExecutable(QString *error);

    // The rule text of the executable file `executable`, as above.
    static std::optional<QString> fromExecutable(const QString &executable, QString *error);

    // The bubblewrap options for `text` (everything before the "--" that ends them), or none
    // with `error` set ("line 3: unknown rule \"bind-all\"") when a line is no rule, a place
    // is neither an absolute path nor a parameter, or "unshare-all" is missing.
    static std::optional<QStringList> bwrapArguments(const QString &text, const Parameters &parameters, QString *error);
};

} // namespace ravlo
