/*
 * Builds the page's sections once, in the constructor, then keeps their controls in step with
 * three sources: the settings record, the updater's flag and the login item. A switch bound to the
 * record writes a changed copy to AppState, and settingsChanged runs showSettings, which sets the
 * bound switches and the trigger's help again. The login item is read and changed asynchronously,
 * with a count of unanswered changes deciding whether a read may still be shown. A reset passes
 * through a non-blocking alert, then restores the record before the engine is told the values it
 * now holds.
 */
#include "GeneralSettings.h"

#include "EscapeCap.h"
#include "LoginItem.h"
#include "Support.h"

#include <base/Edition.h>
#include <base/UpdateChecks.h>
#include <core/state/AppState.h>
#include <core/state/ConfigPushes.h>
#include <settings/kit/SettingsAction.h>
#include <settings/kit/SettingsRow.h>
#include <settings/kit/SettingsSection.h>
#include <settings/kit/SettingsToggle.h>
#include <settings/trigger/ShortcutModePicker.h>
#include <settings/trigger/ShortcutPicker.h>
#include <ui/tokens/Palette.h>
#include <ui/widgets/text/TextBlock.h>

#include <tasks/Tasks.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>

#include <variant>

namespace ravlo::settings {
namespace {

constexpr ui::ColorPair kOrange{ui::Rgb{0xFF6E4A}};
constexpr ui::ColorPair kBlue{ui::Rgb{0x4F8CFF}};
constexpr ui::ColorPair kEmberStart{ui::Rgb{0xFFB04F}};

// The sections' edges as a PageStack sees them: a title on top, a card (with its shadow room
// below and beside it) under it.
constexpr shell::PageStack::Edges kSectionEdges{false, true, true};

} // namespace

// The login state is settled before the body runs because startupSection makes its toggle from it.
// The record's launchAtLogin counts only while no read or change has been answered in this run: a
// last known state of off wins over a record that says on.
GeneralSettings::GeneralSettings(AppState &state, Launcher &launcher, Telemetry &telemetry,
                                 Windows::OpenScene openScene, ControlSlot shortcutPicker, ControlSlot modePicker,
                                 QJsonObject info, UpdateChecks *updates, QWidget *parent)
    : PageStack(QMargins(), kSectionSpacing, parent), state_(state), launcher_(launcher), telemetry_(telemetry),
      updates_(updates), openScene_(std::move(openScene)), info_(std::move(info)),
      launchesAtLogin_(LoginItem::lastKnown().value_or(state.settings().launchAtLogin))
{
    // A braced list is evaluated from left to right, so the sections are built in the order they
    // are shown. updatesSection may give null, which the test below skips.
    for (SettingsSection *section : {shortcutSection(shortcutPicker, modePicker), feedbackSection(), startupSection(),
                                     updatesSection(), helpSection(), resetSection()})
        if (section)
            addSection(section, kSectionEdges);
    // Connected only after the sections exist, since showSettings uses shortcutRow_ without a null
    // check.
    connect(&state_, &AppState::settingsChanged, this, &GeneralSettings::showSettings);
}

GeneralSettings::~GeneralSettings() = default;

// The fn warning takes precedence over the gesture: fn held to talk while the system opens emoji
// with it gives the emoji text, not the one for holding.
QString GeneralSettings::shortcutHelp(const Trigger &trigger, GlobeKey::Use use)
{
    // get_if gives null when the trigger's input is not a Modifier, so the pointer is tested
    // before it is read.
    const auto *modifier = std::get_if<Modifier>(&trigger.input);
    if (modifier && *modifier == Modifier::fn) {
        switch (use) {
        case GlobeKey::Use::inputSource:
            return QStringLiteral("fn also switches your input source.");
        case GlobeKey::Use::emoji:
            return QStringLiteral("fn also opens Emoji & Symbols.");
        case GlobeKey::Use::dictation:
            return QStringLiteral("fn also starts Linux dictation.");
        case GlobeKey::Use::nothing:
            // Leaves only this inner switch: with fn free of system use, the help goes on to
            // describe the gesture.
            break;
        }
    }
    switch (trigger.mode) {
    case Trigger::Mode::hold:
        return QStringLiteral("Hold to talk. Double-tap for hands-free.");
    case Trigger::Mode::doubleTap:
        return QStringLiteral("Tap twice to start, once to stop.");
    case Trigger::Mode::toggle:
        break;
    }
    return QStringLiteral("Press to start, press again to stop.");
}

// The search goes through all descendants, not just direct children, because the rows sit inside
// sections. Titles must match exactly, case included, and the first match wins.
SettingsRow *GeneralSettings::row(const QString &title) const
{
    for (SettingsRow *candidate : findChildren<SettingsRow *>())
        if (candidate->title() == title)
            return candidate;
    return nullptr;
}

// --- the sections ---

SettingsSection *GeneralSettings::shortcutSection(const ControlSlot &shortcutPicker, const ControlSlot &modePicker)
{
    // Without slots of their own, the rows hold the compact trigger picker and its gesture picker.
    const ControlSlot picker = shortcutPicker ? shortcutPicker : [this](QWidget *parent) -> QWidget * {
        return new ShortcutPicker(state_, true, false, parent);
    };
    const ControlSlot gesture = modePicker ? modePicker : [this](QWidget *parent) -> QWidget * {
        return new ShortcutModePicker(state_, parent);
    };
    auto *section = new SettingsSection(QStringLiteral("Shortcut"));
    // Kept in a member because showSettings rewrites its help whenever the settings change.
    shortcutRow_ = new SettingsRow(QStringLiteral("command"), kOrange, QStringLiteral("Start dictation with"),
                                   shortcutHelp(state_.settings().trigger, GlobeKey::use()), control(picker));
    section->addRow(shortcutRow_);
    section->addDivider();
    section->addRow(new SettingsRow(QStringLiteral("hand.tap.fill"), kBlue, QStringLiteral("Gesture"), std::nullopt,
                                    control(gesture)));
    section->addDivider();
    section->addRow(new SettingsRow(QStringLiteral("escape"), ui::Palette::danger,
                                    QStringLiteral("Discard while speaking"), std::nullopt, new EscapeCap));
    return section;
}

SettingsSection *GeneralSettings::feedbackSection()
{
    auto *section = new SettingsSection(QStringLiteral("Feedback"));
    section->addRow(switchRow(QStringLiteral("waveform"), kOrange, QStringLiteral("Floating indicator"), std::nullopt,
                              &Settings::showHUD));
    section->addDivider();
    section->addRow(switchRow(QStringLiteral("speaker.wave.2.fill"), kBlue, QStringLiteral("Play sounds"), std::nullopt,
                              &Settings::playSounds));
    return section;
}

SettingsSection *GeneralSettings::startupSection()
{
    auto *section = new SettingsSection(QStringLiteral("Startup"));
    section->addRow(switchRow(QStringLiteral("dock.rectangle"), kOrange, QStringLiteral("Show in the taskbar"),
                              QStringLiteral("Click it for the same menu as the tray icon"),
                              &Settings::showInDock));
    section->addDivider();
    const QString title = QStringLiteral("Launch at login");
    // The switch takes the same title as its row, and starts from the state the constructor
    // settled on. The entry itself is read later, when the page is shown.
    loginToggle_ = new SettingsToggle(launchesAtLogin_, title);
    connect(loginToggle_, &SettingsToggle::changed, this, &GeneralSettings::changeLoginItem);
    section->addRow(new SettingsRow(QStringLiteral("power"), ui::Palette::mint, title, std::nullopt, loginToggle_));
    return section;
}

// Null without an updater.
SettingsSection *GeneralSettings::updatesSection()
{
    if (!updates_)
        return nullptr;
    auto *section = new SettingsSection(QStringLiteral("Updates"));
    const QString title = QStringLiteral("Check automatically");
    updateToggle_ = new SettingsToggle(updates_->automaticallyChecks(), title);
    // The flag is read back after the write, so the switch ends on what the updater holds rather
    // than on what was asked.
    connect(updateToggle_, &SettingsToggle::changed, this, [this](bool on) {
        updates_->setAutomaticallyChecks(on);
        showUpdateChecks();
    });
    section->addRow(new SettingsRow(QStringLiteral("arrow.down.circle.fill"), ui::Palette::mint, title,
                                    QStringLiteral("Once a day"), updateToggle_));
    section->addDivider();
    auto *check =
        new SettingsAction(QStringLiteral("sparkle"), kOrange, Edition::productName() + u' ' + updates_->version(),
                           QStringLiteral("Updates come from this edition's own feed"), QStringLiteral("Check now"),
                           ActionRole::None, true);
    // updates_ needs no null check here: this row exists only when there is an updater, and the
    // pointer is const.
    connect(check, &SettingsAction::triggered, this, [this] { updates_->checkForUpdates(); });
    section->addRow(check);
    return section;
}

SettingsSection *GeneralSettings::helpSection()
{
    auto *section = new SettingsSection(QStringLiteral("Help"));
    auto *tour = new SettingsAction(QStringLiteral("sparkles"), kEmberStart, QStringLiteral("Welcome tour"),
                                    std::nullopt, QStringLiteral("Show"), ActionRole::None, true);
    connect(tour, &SettingsAction::triggered, this, &GeneralSettings::tourRequested);
    auto *commands =
        new SettingsAction(QStringLiteral("text.bubble.fill"), kOrange, QStringLiteral("Everything you can say"),
                           std::nullopt, QStringLiteral("Open"), ActionRole::None, true);
    connect(commands, &SettingsAction::triggered, this, [this] { showPane(Pane::commands); });
    auto *words = new SettingsAction(QStringLiteral("character.book.closed.fill"), kBlue,
                                     QStringLiteral("Words RAVLO has learned"), std::nullopt, QStringLiteral("Open"),
                                     ActionRole::None, true);
    connect(words, &SettingsAction::triggered, this, [this] { showPane(Pane::words); });
    auto *contact = new SettingsAction(QStringLiteral("envelope.fill"), kEmberStart, QStringLiteral("Contact us"),
                                       Support::address(info_), QStringLiteral("Email"), ActionRole::None, true);
    connect(contact, &SettingsAction::triggered, this, [this] { Support::open(launcher_, telemetry_, info_); });
    // A divider goes before each action except the first, so the four rows get three dividers and
    // none at the section's ends.
    for (SettingsAction *action : {tour, commands, words, contact}) {
        if (action != tour)
            section->addDivider();
        section->addRow(action);
    }
    return section;
}

SettingsSection *GeneralSettings::resetSection()
{
    auto *section = new SettingsSection(QStringLiteral("Reset"));
    auto *reset = new SettingsAction(QStringLiteral("arrow.counterclockwise"), ui::Palette::warning,
                                     QStringLiteral("Reset all settings"),
                                     QStringLiteral("Back to defaults. History, dictionary and voice are kept."),
                                     QStringLiteral("Reset"), ActionRole::Destructive, true);
    connect(reset, &SettingsAction::triggered, this, &GeneralSettings::confirmReset);
    section->addRow(reset);
    return section;
}

QWidget *GeneralSettings::control(const ControlSlot &slot)
{
    if (slot)
        return slot(this);
    auto *empty = new QWidget(this);
    empty->setFixedSize(0, kSlotHeight);
    return empty;
}

// The member pointer `field` ties one switch to one bool of the record. It serves the initial
// value, the write after a flip and the later refresh in showSettings, so a new switch needs no
// other wiring.
SettingsRow *GeneralSettings::switchRow(const QString &symbol, ui::ColorPair tint, const QString &title,
                                        const std::optional<QString> &help, bool Settings::*field)
{
    auto *toggle = new SettingsToggle(state_.settings().*field, title);
    connect(toggle, &SettingsToggle::changed, this, [this, field](bool on) {
        // The record is copied at the time of the flip, not when the row is built, so changes made
        // to other fields since then are kept.
        Settings settings = state_.settings();
        settings.*field = on;
        state_.setSettings(settings);
    });
    // Registers the switch for showSettings; without this it would keep its old position after a
    // reset or a change made elsewhere.
    switches_.push_back({toggle, field});
    return new SettingsRow(symbol, tint, title, help, toggle);
}

// --- following the state ---

void GeneralSettings::showSettings()
{
    const Settings &settings = state_.settings();
    for (const BoundSwitch &bound : switches_)
        bound.toggle->setOn(settings.*bound.field);
    // The system's use of fn is asked again here, so the help reflects it as of this settings
    // change, not as of the page's creation.
    shortcutRow_->helpText()->setText(shortcutHelp(settings.trigger, GlobeKey::use()));
    showUpdateChecks();
}

void GeneralSettings::showUpdateChecks()
{
    // showSettings and showEvent call this with or without an updater. A toggle exists only if
    // updates_ is set, so this one test covers both pointers.
    if (updateToggle_)
        updateToggle_->setOn(updates_->automaticallyChecks());
}

void GeneralSettings::showEvent(QShowEvent *event)
{
    PageStack::showEvent(event);
    // The updater's flag changes behind the page's back (no signal tells of it): each showing
    // reads it again.
    showUpdateChecks();
    // A window coming back from the taskbar shows its widgets spontaneously: that is no new visit.
    if (!event->spontaneous())
        readLoginItem();
}

// --- launch at login ---

void GeneralSettings::readLoginItem()
{
    // The page is the context of this answer, as it changes only what the page shows;
    // changeLoginItem uses the state instead, because its answer must also reach the record.
    continueOn(LoginItem::current(), this, [this](bool enabled) {
        // A change asked after this read answers with the state it left: that answer will show.
        if (loginChanges_ == 0)
            showLoginItem(enabled);
    });
}

void GeneralSettings::changeLoginItem(bool enabled)
{
    // Raised before the work is handed over, so a read already under way finds a non-zero count
    // and its older answer is dropped. Two quick flips bring it to 2, and reads are shown again
    // once both answers have taken it back to 0.
    ++loginChanges_;
    // The settings record mirrors the login item even when the page has gone by the time the
    // answer comes.
    continueOn(LoginItem::set(enabled), &state_, [&state = state_, page = QPointer(this)](bool now) {
        // The QPointer turns null when the page is destroyed, so the count and the switch are
        // touched only while it lives. The record below is written either way.
        if (page) {
            --page->loginChanges_;
            page->showLoginItem(now);
        }
        // Copied when the answer arrives, so settings changed while the work ran are not undone.
        // It stores the state read back, not the one requested: a refused switch-on stores false.
        Settings settings = state.settings();
        settings.launchAtLogin = now;
        state.setSettings(settings);
    });
}

void GeneralSettings::showLoginItem(bool enabled)
{
    launchesAtLogin_ = enabled;
    // Needed even when launchesAtLogin_ keeps its value: after a refused switch-on the field was
    // false and stays false, while the toggle already stands at on.
    loginToggle_->setOn(enabled, true);
}

// --- help ---

void GeneralSettings::showPane(Pane pane)
{
    // The frame replaces this page when the pane changes: nothing of the page is touched after.
    const Windows::OpenScene openScene = openScene_;
    // The pane is chosen before the window is opened, so the window comes up on the right one.
    // With no openScene, the choice of pane is all that happens.
    state_.setMainPane(pane);
    if (openScene)
        openScene(QStringLiteral("settings"));
}

// --- reset ---

void GeneralSettings::confirmReset()
{
    // One alert at a time. The QPointer clears itself once the closed alert has been deleted,
    // which lets the next request through.
    if (alert_)
        return;
    auto *alert = new QMessageBox(this);
    // open() does not wait for an answer, so the alert has to outlive this function and delete
    // itself on closing; otherwise each use would leave another child on the page.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowTitle(Edition::productName());
    alert->setTextFormat(Qt::PlainText);
    alert->setText(QStringLiteral("Reset all settings?"));
    alert->setInformativeText(QStringLiteral("Every setting goes back to its default. Your dictation history, "
                                             "learned words and voice enrolment are kept."));
    QPushButton *cancel = alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton *reset = alert->addButton(QStringLiteral("Reset"), QMessageBox::DestructiveRole);
    // Escape and Return both lead to Cancel, so a stray key press cannot reset anything.
    alert->setEscapeButton(cancel);
    alert->setDefaultButton(cancel);
    // The clicked button is compared because the result code of a message box with custom buttons
    // does not identify them. The flag drops before the reset, so whoever reacts to the changed
    // settings no longer sees a pending confirmation. `this->` is required since the captured
    // button `reset` hides the method of that name.
    connect(alert, &QMessageBox::finished, this, [this, alert, reset] {
        confirmingReset_ = false;
        if (alert->clickedButton() == reset)
            this->reset();
    });
    alert_ = alert;
    confirmingReset_ = true;
    alert->open();
}

void GeneralSettings::reset()
{
    // The order matters: pushEngineDefaults sends whatever the record holds, so pushing first
    // would send the values being replaced.
    state_.resetSettings();
    pushEngineDefaults();
}

void GeneralSettings::pushEngineDefaults()
{
    // The engine keeps its own copies of the rest times and of the removal of unused models, and
    // hears of them only through these pushes.
    const Settings &settings = state_.settings();
    // The values are read from the record rather than written here as constants, so the engine
    // gets the same defaults the reset has just stored.
    state_.configPushes().push(
        Param::Object{{QStringLiteral("lifecycle"),
                       Param::Object{{QStringLiteral("idle_seconds_plugged_in"), settings.idleSecondsPluggedIn},
                                     {QStringLiteral("idle_seconds_on_battery"), settings.idleSecondsOnBattery}}}});
    state_.configPushes().push(
        Param::Object{{QStringLiteral("storage"),
                       Param::Object{{QStringLiteral("remove_unused_models"), settings.removeUnusedModels}}}});
}

} // namespace ravlo::settings
