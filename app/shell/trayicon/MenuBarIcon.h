#pragma once

#include <core/state/Permissions.h>
#include <core/state/StrellState.h>
#include <ui/tokens/ColorPair.h>
#include <ui/tokens/Palette.h>

#include <QIcon>
#include <QImage>
#include <QRectF>
#include <QString>

#include <array>
#include <optional>

class QPainter;

namespace ravlo {
class AppState;
struct EngineStatus;
} // namespace ravlo

namespace ravlo::shell {

// The tray icon's look: the mark "RV" with a small badge symbol that tells the application's
// state at a glance, both in one tone, and the label that says whether dictation is ready.
//
// Permissions are granted when both the microphone and Accessibility are; the engine is ready
// when a status has arrived and says so. The first matching row wins:
//
//   condition                         badge              tone
//   permissions not granted           exclamationmark    Palette::warning
//   error                             exclamationmark    Palette::danger
//   listening                         mic.fill           Palette::ink
//   speaking                          mic.fill           #FF6E4A
//   preparing                         clock              Palette::warning
//   transcribing                      ellipsis           #4F8CFF
//   inserting                         checkmark          Palette::ink
//   idle, engine ready                none               Palette::ink
//   idle, engine not ready            xmark              Palette::warning
//   announcing, engine ready          none               Palette::mint
//   announcing, engine not ready      xmark              Palette::mint
//
// The label: "RAVLO needs permission" without the permissions; with them "RAVLO ready. " +
// the trigger's action + " to dictate." when the engine is ready, else "RAVLO starting". It
// does not depend on the dictation state.
//
// A value; the functions are reentrant, the painting needs a QGuiApplication (for the fonts).
struct MenuBarIcon {
    QString badge;                         // a symbol name (ui/tokens/Symbols.h); empty: none
    ui::ColorPair tone = ui::Palette::ink; // of the mark and the badge
    QString accessibilityLabel;

    // Fixed sRGB tones of the recording and transcribing states, the same in day and night.
    static constexpr ui::ColorPair kSpeakingTone{ui::Rgb{0xFF6E4A}};
    static constexpr ui::ColorPair kTranscribingTone{ui::Rgb{0x4F8CFF}};

    // The icon's edge lengths in logical pixels: the sizes trays ask for. Each is painted at
    // device pixel ratios 1 and 2.
    static constexpr std::array<int, 4> kSides{16, 22, 24, 32};

    // The look for these inputs. `status` is the engine's last status (none before the first);
    // `triggerAction` is the trigger's Trigger::action() ("Hold right Ctrl").
    static MenuBarIcon of(const Permissions &permissions, const StrellState &state,
                          const std::optional<EngineStatus> &status, const QString &triggerAction);
    // The look of the state object now.
    static MenuBarIcon of(const AppState &state);

    // The tone as drawn on a light (day) or dark (night) tray panel: Palette::ink is the dark
    // ink on a light panel and the light ink on a dark one.
    QColor toneColor(bool dark) const { return tone.resolve(dark); }

    // The icon, `side` × `side` logical pixels at `devicePixelRatio`, on a transparent
    // background: "RV" (13 points, bold, rounded face, letter spacing -0.3) and the badge
    // (7 points, bold, 3 points up), 1.5 points apart, centred, scaled so that the mark with a
    // badge fills the width. The mark keeps its size whether a badge is shown or not. A side
    // or ratio that gives no pixel gives a null image.
    QImage image(int side, qreal devicePixelRatio, bool dark) const;
    // Paints the same into `box` (a square) with `painter`, whose state is left as it was.
    void paint(QPainter &painter, const QRectF &box, bool dark) const;
    // Every size of kSides at ratios 1 and 2.
    QIcon icon(bool dark) const;

    friend bool operator==(const MenuBarIcon &, const MenuBarIcon &) = default;
};

} // namespace ravlo::shell
