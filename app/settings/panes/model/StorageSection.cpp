#include "StorageSection.h"

#include "PrecisionReport.h"

#include <core/state/AppState.h>
#include <core/state/ConfigPushes.h>
#include <engine/protocol/EngineRequests.h>
#include <settings/kit/RowDivider.h>
#include <settings/kit/SettingsAction.h>
#include <settings/kit/SettingsSection.h>
#include <settings/kit/SettingsToggle.h>
#include <ui/tokens/Palette.h>

#include <tasks/Tasks.h>

#include <QEvent>
#include <QShowEvent>
#include <QVBoxLayout>

namespace ravlo::settings {

namespace {

constexpr ui::ColorPair kBlue{ui::Rgb{0x4F8CFF}};

const QString &removeUnusedTitle()
{
    static const QString title = QStringLiteral("Remove unused models automatically");
    return title;
}

} // namespace

Param::Object StorageSection::removeUnusedConfig(bool removeUnused)
{
    return Param::Object{
        {QStringLiteral("storage"), Param::Object{{QStringLiteral("remove_unused_models"), removeUnused}}}};
}

// removeUnused_ starts from the stored setting, so followSettings() sees no change until the
// setting really differs. It is declared before toggle_, which reads it here.
StorageSection::StorageSection(AppState &state, QWidget *parent)
    : QWidget(parent), state_(state), removeUnused_(state.settings().removeUnusedModels),
      placeholder_(new QWidget(this)), section_(new SettingsSection(QStringLiteral("Storage"), this)),
      toggle_(new SettingsToggle(removeUnused_, removeUnusedTitle())), actionSlot_(new QWidget)
{
    placeholder_->setFixedHeight(0);
    placeholder_->installEventFilter(this);
    section_->installEventFilter(this);

    section_->addRow(new SettingsRow(QStringLiteral("sparkles"), kBlue, removeUnusedTitle(),
                                     QStringLiteral("Never the one in use"), toggle_));
    auto *slot = new QVBoxLayout(actionSlot_);
    slot->setContentsMargins(0, 0, 0, 0);
    slot->setSpacing(0);
    slot->addWidget(new RowDivider);
    section_->addRow(actionSlot_);

    // Edits a copy of the whole settings so that the other fields keep their values. Nothing is
    // sent from here; the push belongs to followSettings().
    connect(toggle_, &SettingsToggle::changed, this, [this](bool on) {
        Settings settings = state_.settings();
        settings.removeUnusedModels = on;
        state_.setSettings(settings);
    });
    connect(&state_, &AppState::settingsChanged, this, &StorageSection::followSettings);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(placeholder_);
    column->addWidget(section_);
    showState();
}

void StorageSection::load(std::function<void()> done)
{
    continueOn(state_.requests().request(QString::fromLatin1(kStorageCommand), {}), this,
               [this, done = std::move(done)](const EngineRequests::Reply<JSONValue::Object> &reply) {
                   if (reply) {
                       // A successful reply without a usable number counts as 0, unlike a failed
                       // request, which leaves the old figure.
                       reclaimable_ = replyNumber(reply.value(), QStringLiteral("reclaimable_gb")).value_or(0);
                       showState();
                   }
                   // Runs after a failed request as well; prune() depends on that to clear busy_.
                   if (done)
                       done();
               });
}

void StorageSection::prune()
{
    if (busy_)
        return;
    // Stays set across both requests, the prune and the reload after it, so a second press cannot
    // start another prune in between.
    busy_ = true;
    showState();
    continueOn(state_.requests().request(QString::fromLatin1(kPruneCommand), {{QStringLiteral("confirm"), true}}), this,
               [this](const EngineRequests::Reply<JSONValue::Object> &reply) {
                   // Not shown at once: load() redraws when its reply succeeds, and the callback
                   // redraws in either case. With "freed_gb" 1.2 the row may read "Freed 1.20 GB"
                   // while still "Working…", until the callback clears busy_.
                   freed_ = reply ? replyNumber(reply.value(), QStringLiteral("freed_gb")) : std::nullopt;
                   load([this] {
                       busy_ = false;
                       showState();
                   });
               });
}

bool StorageSection::showsPlaceholder() const
{
    return state_.transcribesInAppBuild() && reclaimable_ <= kFreeableFrom && !freed_;
}

bool StorageSection::eventFilter(QObject *watched, QEvent *event)
{
    // The section and its stand-in each read the space when they come on screen; a window
    // coming back from the taskbar shows them spontaneously, which is no new visit.
    if ((watched == placeholder_ || watched == section_) && event->type() == QEvent::Show &&
        !static_cast<QShowEvent *>(event)->spontaneous())
        load();
    return QWidget::eventFilter(watched, event);
}

void StorageSection::followSettings()
{
    const bool removeUnused = state_.settings().removeUnusedModels;
    // The signal also comes for changes to other settings, which must not cause a push.
    if (removeUnused == removeUnused_)
        return;
    // Updated before the toggle and the push, so a nested call would stop at the comparison above.
    removeUnused_ = removeUnused;
    toggle_->setOn(removeUnused, true);
    state_.configPushes().push(removeUnusedConfig(removeUnused), this);
}

void StorageSection::showState()
{
    const bool placeholder = showsPlaceholder();
    placeholder_->setVisible(placeholder);
    section_->setVisible(!placeholder);
    actionSlot_->setVisible(reclaimable_ > kFreeableFrom || freed_);
    showAction();
    updateGeometry();
}

void StorageSection::showAction()
{
    // The row's help and texts are fixed when it is made: a new state makes a new row. The old
    // one may be the sender of the click being handled, so it goes once control is back.
    if (action_) {
        // deleteLater() leaves the old row in the layout until the event loop runs; hiding it
        // keeps two rows from showing together.
        action_->hide();
        action_->deleteLater();
    }
    action_ = new SettingsAction(QStringLiteral("trash.fill"), ui::Palette::danger, actionTitle(),
                                 busy_ ? std::optional<QString>(QStringLiteral("Removing…")) : std::nullopt,
                                 busy_ ? QStringLiteral("Working…") : QStringLiteral("Free now"), ActionRole::None,
                                 true, actionSlot_);
    connect(action_, &SettingsAction::triggered, this, &StorageSection::prune);
    actionSlot_->layout()->addWidget(action_);
}

QString StorageSection::actionTitle() const
{
    // The freed figure takes precedence until the next prune replaces or clears it, even if a
    // later load() finds more to free.
    return freed_ ? QString::asprintf("Freed %.2f GB", *freed_)
                  : QString::asprintf("%.2f GB can be freed", reclaimable_);
}

} // namespace ravlo::settings
