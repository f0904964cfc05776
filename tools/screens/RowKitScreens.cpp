// The settings row kit: a section of switch rows, an action section (enabled, destructive,
// disabled), rows with one and two lines of help (and help cut after two), privacy claims and
// glyphs.
#include "Screens.h"

#include <settings/kit/Glyph.h>
#include <settings/kit/PrivacyClaim.h>
#include <settings/kit/SettingsAction.h>
#include <settings/kit/SettingsRow.h>
#include <settings/kit/SettingsSection.h>
#include <settings/kit/SettingsToggle.h>
#include <ui/tokens/Palette.h>
#include <ui/widgets/controls/PillMenu.h>

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

using namespace ravlo;
using settings::ActionRole;

// The tints that the rows below share where no palette colour is used; kOrange also colours a
// glyph in the last shot.
constexpr ui::ColorPair kOrange{ui::Rgb{0xFF6E4A}};
constexpr ui::ColorPair kBlue{ui::Rgb{0x4F8CFF}};
// The width at which every section here is laid out; the glyph row alone takes its size from its
// own layout.
constexpr int kWidth = 600;

// The last step of each section builder. It takes the section over and hands it back as a plain
// QWidget, which is what a shot's maker has to return. Call it once all rows are in: the height is
// worked out here and not again, so a row added later would not be counted in it.
std::unique_ptr<QWidget> sized(std::unique_ptr<settings::SettingsSection> section)
{
    // A shot is drawn at the widget's own size, so the height has to be the one the content needs
    // at exactly this width.
    section->resize(kWidth, section->heightForWidth(kWidth));
    return section;
}

std::unique_ptr<QWidget> feedback()
{
    auto section = std::make_unique<settings::SettingsSection>(QStringLiteral("Feedback"));
    section->addRow(new settings::SettingsRow(QStringLiteral("waveform"), kOrange, QStringLiteral("Floating indicator"),
                                              std::nullopt, new settings::SettingsToggle(true)));
    section->addDivider();
    section->addRow(new settings::SettingsRow(QStringLiteral("speaker.wave.2.fill"), kBlue,
                                              QStringLiteral("Play sounds"), std::nullopt,
                                              new settings::SettingsToggle(false)));
    section->addDivider();
    // The one switch row here with a line of help, so the picture shows both row forms under each
    // other.
    section->addRow(new settings::SettingsRow(
        QStringLiteral("dock.rectangle"), kOrange, QStringLiteral("Show in the taskbar"),
        QStringLiteral("Click it for the same menu as the system tray icon"), new settings::SettingsToggle(true)));
    return sized(std::move(section));
}

std::unique_ptr<QWidget> actions()
{
    auto section = std::make_unique<settings::SettingsSection>(QStringLiteral("Help"));
    section->addRow(new settings::SettingsAction(QStringLiteral("sparkles"), ui::Palette::ember,
                                                 QStringLiteral("Welcome tour"), std::nullopt, QStringLiteral("Show"),
                                                 ActionRole::None, true));
    section->addDivider();
    section->addRow(new settings::SettingsAction(
        QStringLiteral("arrow.counterclockwise"), ui::Palette::warning, QStringLiteral("Reset all settings"),
        QStringLiteral("Back to defaults. History, dictionary and voice are kept."), QStringLiteral("Reset"),
        ActionRole::Destructive, true));
    section->addDivider();
    // The false at the end makes this the disabled row; the two above pass true.
    section->addRow(new settings::SettingsAction(QStringLiteral("sparkle"), kOrange, QStringLiteral("RAVLO 0.1.0"),
                                                 QStringLiteral("Updates come from this edition's own feed"),
                                                 QStringLiteral("Check now"), ActionRole::None, false));
    return sized(std::move(section));
}

// The menu's values equal their positions (0, 1, 2), so selecting 1 gives "Balanced" whichever of
// the two is meant. Keep them equal when adding an entry in the middle.
ui::PillMenu *precisionMenu()
{
    auto *menu = new ui::PillMenu(
        {{QStringLiteral("Fast"), 0}, {QStringLiteral("Balanced"), 1}, {QStringLiteral("Most accurate"), 2}});
    menu->setSelection(1);
    return menu;
}

std::unique_ptr<QWidget> help()
{
    auto section = std::make_unique<settings::SettingsSection>(QStringLiteral("Model"));
    // This help must stay too long for two lines at kWidth, or the picture no longer shows the
    // cut. The row also carries a menu where the others carry a switch.
    section->addRow(new settings::SettingsRow(
        QStringLiteral("slider.horizontal.3"), kBlue, QStringLiteral("Precision"),
        QStringLiteral("Balanced keeps RAVLO quick on any computer while it still hears names and the words you "
                       "taught it. Most accurate takes a little longer for each dictation, and uses more memory "
                       "while it listens, which a small computer may feel."),
        precisionMenu()));
    section->addDivider();
    section->addRow(new settings::SettingsRow(QStringLiteral("clock"), kOrange, QStringLiteral("Keep the model ready"),
                                              QStringLiteral("For 5 minutes after you last dictated"),
                                              new settings::SettingsToggle(true)));
    return sized(std::move(section));
}

std::unique_ptr<QWidget> privacy()
{
    auto section = std::make_unique<settings::SettingsSection>(QStringLiteral("What stays here"));
    // A long explanation above a short one, so that claims of different heights meet at the
    // divider.
    section->addRow(new settings::PrivacyClaim(
        QStringLiteral("lock.fill"), QStringLiteral("Your voice never leaves this computer"),
        QStringLiteral("Recordings are transcribed here and kept only as long as you choose. Nothing you say is sent "
                       "anywhere, and the learned words stay in the data folder on this computer, readable by you "
                       "alone."),
        ui::Palette::mint));
    section->addDivider();
    section->addRow(new settings::PrivacyClaim(QStringLiteral("checkmark.shield.fill"),
                                               QStringLiteral("No account needed to dictate"),
                                               QStringLiteral("Dictation works offline."), ui::Palette::mint));
    return sized(std::move(section));
}

std::unique_ptr<QWidget> glyphs()
{
    // No section is involved, so this row skips sized(). The layout is the row's child and gives
    // it the glyphs as children, so all of them go when the returned row does.
    auto row = std::make_unique<QWidget>();
    auto *layout = new QHBoxLayout(row.get());
    // No margins, since the shot adds its own padding of 16 around the widget.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    const std::pair<const char *, ui::ColorPair> glyphs[] = {{"checkmark", ui::Palette::mint},
                                                             {"mic.fill", ui::Palette::danger},
                                                             {"key.fill", kOrange},
                                                             {"globe", ui::Palette::mint}};
    // Each symbol comes twice, at 28 and then at 44, side by side: four symbols make eight glyphs
    // with seven gaps of 12.
    for (const auto &[symbol, tint] : glyphs) {
        layout->addWidget(new settings::Glyph(QString::fromLatin1(symbol), tint, 28));
        layout->addWidget(new settings::Glyph(QString::fromLatin1(symbol), tint, 44));
    }
    // Only after the loop does the size hint cover all the glyphs.
    row->resize(row->sizeHint());
    return row;
}

// Only the makers are registered here; widgets are built when a maker is called, afresh each time.
// None of them uses the stage, so the rows are drawn as constructed, with no time passed and no
// pointer over them.
RAVLO_SCREENS(rowKitScreens)
{
    // The three-argument add keeps the defaults, so this shot becomes rowkit-switches-day.png and
    // rowkit-switches-night.png. View and state together form the file name, so a state must not
    // be used twice within "rowkit".
    book.add(QStringLiteral("rowkit"), QStringLiteral("switches"), [](screens::Stage &) { return feedback(); });
    book.add(QStringLiteral("rowkit"), QStringLiteral("actions"), [](screens::Stage &) { return actions(); });
    book.add(QStringLiteral("rowkit"), QStringLiteral("help"), [](screens::Stage &) { return help(); });
    book.add(QStringLiteral("rowkit"), QStringLiteral("privacy"), [](screens::Stage &) { return privacy(); });
    book.add(QStringLiteral("rowkit"), QStringLiteral("glyphs"), [](screens::Stage &) { return glyphs(); });
}

} // namespace
