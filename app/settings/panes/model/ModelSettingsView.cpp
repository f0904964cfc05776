/*
 * Builds the model's settings page and keeps it in step with the app's state. A choice in a rest
 * menu is written to AppState; followSettings(), run on settingsChanged, then updates both menus
 * and pushes changed times to the engine. Apart from that, each visit runs load(): the first
 * readable report replaces the placeholder with further sections, and later ones only refresh the
 * memory bar. The row for resting the model at once follows the engine's status and the app's own
 * model.
 */
#include "ModelSettingsView.h"

#include "KeptResult.h"
#include "MemoryBar.h"
#include "StorageSection.h"
#include "WaitingLine.h"

#include <core/state/AppState.h>
#include <core/state/ConfigPushes.h>
#include <engine/protocol/EngineRequests.h>
#include <engine/protocol/EngineStatus.h>
#include <settings/kit/RowDivider.h>
#include <settings/kit/SettingsAction.h>
#include <settings/kit/SettingsRow.h>
#include <settings/kit/SettingsSection.h>
#include <ui/tokens/Palette.h>
#include <ui/widgets/cards/Card.h>
#include <ui/widgets/controls/PillMenu.h>

#include <tasks/Tasks.h>

#include <QShowEvent>
#include <QVBoxLayout>

namespace ravlo::settings {

namespace {

constexpr int kBarPaddingX = 18;
constexpr int kBarPaddingY = 16;

QString gigabytes(double gb)
{
    return QString::asprintf("%.1f GB", gb);
}

// `content` padded 18 left and right and 16 above and below, as a row of a card.
QWidget *padded(QWidget *content)
{
    auto *row = new QWidget;
    auto *layout = new QVBoxLayout(row);
    layout->setContentsMargins(kBarPaddingX, kBarPaddingY, kBarPaddingX, kBarPaddingY);
    layout->addWidget(content);
    return row;
}

} // namespace

// Each choice carries its value as the int the settings store, so a selection goes into a setting
// without conversion tables.
const QList<ui::PillChoice> &ModelSettingsView::restTimes()
{
    static const QList<ui::PillChoice> choices{
        {QStringLiteral("30 seconds"), 30},  {QStringLiteral("1 minute"), 60},     {QStringLiteral("5 minutes"), 300},
        {QStringLiteral("15 minutes"), 900}, {QStringLiteral("30 minutes"), 1800}, {QStringLiteral("1 hour"), 3600},
        {QStringLiteral("Never"), kNeverS},
    };
    return choices;
}

// Both times travel together under one key: 300 and 60 give {"lifecycle":
// {"idle_seconds_plugged_in": 300, "idle_seconds_on_battery": 60}}.
Param::Object ModelSettingsView::restTimesConfig(int pluggedInS, int onBatteryS)
{
    return Param::Object{
        {QStringLiteral("lifecycle"), Param::Object{{QStringLiteral("idle_seconds_plugged_in"), pluggedInS},
                                                    {QStringLiteral("idle_seconds_on_battery"), onBatteryS}}}};
}

// The pushed values start as the current settings, so a first settingsChanged that leaves both
// times alone pushes nothing. The widgets have to exist before the signals are connected, since
// the slots use the menus and the rest-now row without checking them.
ModelSettingsView::ModelSettingsView(AppState &state, double shippedModelGb, QWidget *parent)
    : QWidget(parent), state_(state), shippedModelGb_(shippedModelGb),
      pushedPluggedIn_(state.settings().idleSecondsPluggedIn), pushedOnBattery_(state.settings().idleSecondsOnBattery),
      column_(new QVBoxLayout(this))
{
    // Sections are taller than their cards by the card's shadow below them; the spacing is what
    // is seen between two cards.
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(kSpacing - ui::Card::shadowMargins().bottom());
    memory_ = makeMemorySection();
    column_->addWidget(memory_);

    placeholderFrame_ = new QWidget(this);
    placeholderFrame_->setMinimumHeight(kPlaceholderHeight);
    auto *frame = new QVBoxLayout(placeholderFrame_);
    placeholder_ = new WaitingLine(QStringLiteral("Reading memory…"), placeholderFrame_);
    frame->addWidget(placeholder_, 0, Qt::AlignCenter);
    column_->addWidget(placeholderFrame_);
    // The closing stretch takes up spare height, so the sections stay together at the top.
    column_->addStretch(1);

    connect(&state_, &AppState::settingsChanged, this, &ModelSettingsView::followSettings);
    connect(&state_, &AppState::statusChanged, this, &ModelSettingsView::showResidency);
    connect(&state_, &AppState::appModelResidentChanged, this, &ModelSettingsView::showResidency);
    // Sets the row's first visibility; the signals report only later changes.
    showResidency();
}

SettingsSection *ModelSettingsView::makeMemorySection()
{
    auto *section = new SettingsSection(QStringLiteral("Memory"), this);
    pluggedIn_ = makeRestMenu(&Settings::idleSecondsPluggedIn);
    section->addRow(new SettingsRow(
        QStringLiteral("bolt.fill"), ui::Palette::mint, QStringLiteral("Rest the model, plugged in"),
        QStringLiteral("Frees ") + gigabytes(shippedModelGb_) + QStringLiteral(". It wakes when you speak."),
        pluggedIn_));
    section->addDivider();
    onBattery_ = makeRestMenu(&Settings::idleSecondsOnBattery);
    section->addRow(new SettingsRow(QStringLiteral("battery.50"), ui::Palette::warning,
                                    QStringLiteral("Rest the model, on battery"), QStringLiteral("Sooner saves power."),
                                    onBattery_));

    // The divider and the action share one widget so that they hide together; otherwise a divider
    // would be left hanging at the end of the card.
    restNowSlot_ = new QWidget;
    auto *slot = new QVBoxLayout(restNowSlot_);
    slot->setContentsMargins(0, 0, 0, 0);
    slot->setSpacing(0);
    slot->addWidget(new RowDivider);
    restNow_ =
        new SettingsAction(QStringLiteral("eject.fill"), ui::Palette::danger, QStringLiteral("Rest it now"),
                           QStringLiteral("Frees about ") + gigabytes(shippedModelGb_) + QStringLiteral(" at once"),
                           QStringLiteral("Free it now"), ActionRole::None, true);
    slot->addWidget(restNow_);
    // The row is not hidden here: it goes when showResidency() finds the model no longer resident.
    connect(restNow_, &SettingsAction::triggered, this, [this] { state_.releaseModel(); });
    section->addRow(restNowSlot_);
    return section;
}

// The member pointer picks the setting, so one function serves both menus.
ui::PillMenu *ModelSettingsView::makeRestMenu(int Settings::*field)
{
    auto *menu = new ui::PillMenu(restTimes());
    menu->setSelection(state_.settings().*field);
    connect(menu, &ui::PillMenu::selectionRequested, this, [this, field](const QVariant &value) {
        // Changes one field in a copy of the current settings, taken at the moment of the choice,
        // so the other settings keep their latest values.
        Settings settings = state_.settings();
        settings.*field = value.toInt();
        state_.setSettings(settings);
    });
    return menu;
}

void ModelSettingsView::followSettings()
{
    const Settings &settings = state_.settings();
    // Runs before the early return, so the menus also follow a change made elsewhere.
    pluggedIn_->setSelection(settings.idleSecondsPluggedIn);
    onBattery_->setSelection(settings.idleSecondsOnBattery);
    // Compares with the last pushed pair, so a change to another setting sends nothing. Going from
    // 300 to 60 and back pushes twice, because the remembered pair moves each time.
    if (settings.idleSecondsPluggedIn == pushedPluggedIn_ && settings.idleSecondsOnBattery == pushedOnBattery_)
        return;
    // Remembered before the push, so a further settingsChanged with the same times does not send
    // them again.
    pushedPluggedIn_ = settings.idleSecondsPluggedIn;
    pushedOnBattery_ = settings.idleSecondsOnBattery;
    state_.configPushes().push(restTimesConfig(pushedPluggedIn_, pushedOnBattery_), this);
}

// The model can be held by the engine or by the app itself; either is enough. Without a status
// from the engine only the app's own model counts.
bool ModelSettingsView::showsRestNow() const
{
    const std::optional<EngineStatus> status = state_.status();
    return (status && status->lifecycle.resident) || state_.appModelResident();
}

void ModelSettingsView::showResidency()
{
    restNowSlot_->setVisible(showsRestNow());
}

void ModelSettingsView::load()
{
    // A failed or unreadable reply returns early and leaves the page as it was: the placeholder on
    // a first visit, the last figures later.
    continueOn(state_.requests().request(QString::fromLatin1(PrecisionReport::kCommand), {}), this,
               [this](const EngineRequests::Reply<JSONValue::Object> &reply) {
                   if (!reply)
                       return;
                   std::optional<PrecisionReport> report = PrecisionReport::read(reply.value());
                   if (!report)
                       return;
                   report_ = std::move(report);
                   showReport();
               });
}

// Without a report the figure is 0. The app's build mode is read at each call, so a change in it
// reaches the bar with the next report.
double ModelSettingsView::ravloGb() const
{
    return report_ ? report_->ravloGb(state_.transcribesInAppBuild(), shippedModelGb_) : 0;
}

bool ModelSettingsView::showsPlaceholder() const
{
    return !report_;
}

void ModelSettingsView::showReport()
{
    // The sections are added once. Later reports update the bar in place, so the other sections
    // keep their widgets and what they show.
    if (!memoryBar_)
        addReportItems();
    else
        memoryBar_->setReport(*report_, ravloGb());
}

void ModelSettingsView::addReportItems()
{
    // In the place of the stand-in, in order, before the closing stretch.
    int at = column_->indexOf(placeholderFrame_);
    delete placeholderFrame_;
    placeholderFrame_ = nullptr;
    // The waiting line was a child of the deleted frame, so its pointer has to be cleared too.
    placeholder_ = nullptr;

    auto *machine = new SettingsSection(QStringLiteral("This computer"), this);
    memoryBar_ = new MemoryBar(*report_, ravloGb());
    machine->addRow(padded(memoryBar_));
    // With the memory section at 0, the new sections go to 1, 2 and 3, and the stretch moves to 4.
    column_->insertWidget(at++, machine);

    auto *often = new SettingsSection(QStringLiteral("How often you correct it"), this);
    // Needs no call to measure(): its own showEvent() starts the first measurement.
    kept_ = new KeptResult(state_);
    often->addRow(padded(kept_));
    column_->insertWidget(at++, often);

    storage_ = new StorageSection(state_, this);
    column_->insertWidget(at, storage_);
}

QSize ModelSettingsView::sizeHint() const
{
    // Wrapped texts make the height depend on the width, so the height is worked out for the same
    // 600 that is returned.
    return {600, column_->totalHeightForWidth(600)};
}

void ModelSettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window coming back from the taskbar shows its widgets spontaneously: that is no new visit.
    if (!event->spontaneous())
        load();
}

} // namespace ravlo::settings
