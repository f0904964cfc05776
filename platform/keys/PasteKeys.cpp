#include "PasteKeys.h"

#include <QHash>

namespace ravlo::PasteKeys {
namespace {

// Executables and WM_CLASS classes, in lower case.
const QHash<QString, PasteChord> &terminals()
{
    static const QHash<QString, PasteChord> table = [] {
        QHash<QString, PasteChord> chords;
        // Ctrl+Shift+V pastes the clipboard (VTE: GNOME Terminal, GNOME Console, Terminator, Tilix,
        // Xfce's, MATE's, LXDE's terminals, Guake, Sakura, Tilda; and Konsole, Yakuake, QTerminal,
        // Terminology, kitty, Alacritty, WezTerm, foot).
        for (const char *terminal : {"gnome-terminal-server",
                                     "gnome-terminal",
                                     "kgx",
                                     "org.gnome.console",
                                     "terminator",
                                     "tilix",
                                     "xfce4-terminal",
                                     "mate-terminal",
                                     "lxterminal",
                                     "guake",
                                     "sakura",
                                     "tilda",
                                     "konsole",
                                     "yakuake",
                                     "qterminal",
                                     "terminology",
                                     "kitty",
                                     "alacritty",
                                     "wezterm-gui",
                                     "org.wezfurlong.wezterm",
                                     "foot",
                                     "footclient"})
            chords.insert(QString::fromLatin1(terminal), PasteChord::ctrlShiftV);
        // Shift+Insert pastes the primary selection, Ctrl+Shift+V is no paste (xterm and its
        // UXTerm and KOI8RXTerm classes, rxvt-unicode with its daemon urxvtd, rxvt, aterm, Eterm,
        // mlterm, st as Debian's stterm).
        for (const char *terminal : {"xterm", "uxterm", "koi8rxterm", "urxvt", "urxvtd", "rxvt-unicode", "rxvt",
                                     "aterm", "eterm", "mlterm", "st", "stterm", "st-256color"})
            chords.insert(QString::fromLatin1(terminal), PasteChord::shiftInsert);
        return chords;
    }();
    return table;
}

std::optional<PasteChord> lookUp(const QString &name)
{
    if (name.isEmpty())
        return std::nullopt;
    if (const auto chord = terminals().constFind(name.toLower()); chord != terminals().cend())
        return *chord;
    return std::nullopt;
}

} // namespace

std::optional<PasteChord> ofTerminal(const QString &identifier, const QString &windowClass)
{
    if (const std::optional<PasteChord> chord = lookUp(identifier))
        return chord;
    return lookUp(windowClass);
}

std::vector<quint16> modifiers(PasteChord chord)
{
    switch (chord) {
    case PasteChord::ctrlV:
        return {kKeyControl};
    case PasteChord::ctrlShiftV:
        return {kKeyControl, kKeyShift};
    case PasteChord::shiftInsert:
        return {kKeyShift};
    }
    return {};
}

quint16 key(PasteChord chord)
{
    return chord == PasteChord::shiftInsert ? kKeyInsert : kKeyV;
}

QString name(PasteChord chord)
{
    switch (chord) {
    case PasteChord::ctrlV:
        return QStringLiteral("Ctrl+V");
    case PasteChord::ctrlShiftV:
        return QStringLiteral("Ctrl+Shift+V");
    case PasteChord::shiftInsert:
        return QStringLiteral("Shift+Insert");
    }
    return {};
}

} // namespace ravlo::PasteKeys
