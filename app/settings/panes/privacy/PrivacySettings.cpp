/*
 * Builds the privacy page as four stacked sections and carries what the user changes there to the
 * state, the preferences and the engine. The two switches edit the shared settings, and
 * showSettings brings them back in line whenever the state reports a change. The retention period
 * takes another path: it lives in the preferences, is mirrored in retentionDays_ and is pushed to
 * the engine as configuration. Deleting recordings is a request whose answer rewrites the row's
 * title. The sections must be built before showSettings first runs, because they create the
 * switches it updates.
 */
#include "PrivacySettings.h"

#include <base/Preferences.h>
#include <core/state/AppState.h>
#include <core/state/ConfigPushes.h>
#include <engine/protocol/EngineRequests.h>
#include <settings/kit/PrivacyClaim.h>
#include <settings/kit/SettingsAction.h>
#include <settings/kit/SettingsRow.h>
#include <settings/kit/SettingsSection.h>
#include <settings/kit/SettingsToggle.h>
#include <shell/acknowledgements/AcknowledgementsView.h>
#include <shell/panes/page/PageStack.h>
#include <ui/tokens/Palette.h>
#include <ui/widgets/controls/PillMenu.h>

#include <tasks/Tasks.h>

#include <QVBoxLayout>

#include <algorithm>

namespace ravlo::settings {
namespace {

using ObjectReply = EngineRequests::Reply<JSONValue::Object>;

constexpr ui::ColorPair kCoral{ui::Rgb{0xFF6E4A}};
constexpr int kSectionSpacing = 28;
constexpr char kPruneCommand[] = "prune_audio";

// One list serves both the menu and the check in isRetentionChoice, so a period added here is
// offered and accepted together. It is built on first use and then shared.
const QList<ui::PillChoice> &retentionOptions()
{
    static const QList<ui::PillChoice> options{
        {QStringLiteral("7 days"), 7},
        {QStringLiteral("30 days"), 30},
        {QStringLiteral("90 days"), 90},
        {QStringLiteral("Never"), PrivacySettings::kNeverDays},
    };
    return options;
}

bool isRetentionChoice(double days)
{
    const QList<ui::PillChoice> &options = retentionOptions();
    return std::any_of(options.begin(), options.end(),
                       [days](const ui::PillChoice &option) { return option.value.toInt() == days; });
}

// "removed" as a whole number; 0 when it is missing, of another kind or out of range.
qint64 removedOf(const JSONValue::Object &reply)
{
    const auto found = reply.find(QStringLiteral("removed"));
    return found == reply.end() ? 0 : found->second.toWholeNumber().value_or(0);
}

} // namespace

// retentionDays_ is read from the preferences in the initialiser list because makeOnThisDevice
// selects it in the menu while the body runs.
PrivacySettings::PrivacySettings(AppState &state, shell::AcknowledgementsSource &acknowledgements, Launcher &launcher,
                                 Edition::Kind edition, QWidget *parent)
    : QWidget(parent), state_(state), acknowledgements_(acknowledgements), launcher_(launcher),
      retentionDays_(storedRetentionDays(state.preferences())),
      page_(new shell::PageStack(QMargins(), kSectionSpacing, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page_);
    const shell::PageStack::Edges section{false, true, true};
    page_->addSection(makeOnThisDevice(), section);
    page_->addSection(makeDiagnostics(edition), section);
    page_->addSection(makeNeverCaptured(), section);
    page_->addSection(makeBuiltOn(), section);

    // Connected only after the sections exist, since showSettings uses keep_ without testing it.
    // The call that follows brings the switches in line with the state once at the start.
    connect(&state_, &AppState::settingsChanged, this, &PrivacySettings::showSettings);
    showSettings();
}

int PrivacySettings::storedRetentionDays(const Preferences &preferences)
{
    // Compared as a double, so that no stored number is cast before it is known to be a choice.
    const QJsonValue stored = preferences.value(PreferenceKey::retentionDays);
    // Falls back to the default when the value is missing, is not a number, or is a number the
    // menu does not offer, such as 45. The cast to int comes after the check, so it only sees one
    // of the listed values.
    return stored.isDouble() && isRetentionChoice(stored.toDouble()) ? int(stored.toDouble()) : kDefaultRetentionDays;
}

// An empty optional means that nothing has been deleted yet, which differs from a deletion that
// removed 0: that one reads "Deleted 0 recordings".
QString PrivacySettings::deleteTitle(const std::optional<qint64> &pruned)
{
    if (!pruned)
        return QStringLiteral("Delete all recordings now");
    return QStringLiteral("Deleted ") + QString::number(*pruned) + QStringLiteral(" recordings");
}

QWidget *PrivacySettings::makeOnThisDevice()
{
    auto *section = new SettingsSection(QStringLiteral("On this device"));
    const QString keepTitle = QStringLiteral("Keep recordings");
    keep_ = new SettingsToggle(state_.settings().retainAudio, keepTitle);
    // Takes a copy of the settings as they are at the moment of the change, alters one field and
    // stores the whole. A copy made when the page was built would undo changes made elsewhere
    // since.
    connect(keep_, &SettingsToggle::changed, this, [this](bool on) {
        Settings settings = state_.settings();
        settings.retainAudio = on;
        state_.setSettings(settings);
    });
    section->addRow(new SettingsRow(QStringLiteral("mic.circle.fill"), kCoral, keepTitle,
                                    QStringLiteral("Improves accuracy, and is how words you correct are learned."),
                                    keep_));
    section->addDivider();

    retentionMenu_ = new ui::PillMenu(retentionOptions());
    retentionMenu_->setAccessibleName(QStringLiteral("Delete recordings after"));
    retentionMenu_->setSelection(retentionDays_);
    // The menu only reports the wish; setRetentionDays decides whether it is accepted and then
    // sets the selection.
    connect(retentionMenu_, &ui::PillMenu::selectionRequested, this,
            [this](const QVariant &value) { setRetentionDays(value.toInt()); });
    section->addRow(new SettingsRow(QStringLiteral("calendar"), kCoral, QStringLiteral("Delete recordings after"),
                                    std::nullopt, retentionMenu_));
    section->addDivider();

    deleteRow_ = new SettingsAction(QStringLiteral("trash.fill"), ui::Palette::danger, deleteTitle(pruned_),
                                    std::nullopt, QStringLiteral("Delete"), ActionRole::None, true);
    connect(deleteRow_, &SettingsAction::triggered, this, &PrivacySettings::deleteRecordings);
    section->addRow(deleteRow_);
    return section;
}

// An Enterprise build gets a fixed statement and no switch, so diagnostics_ is not created there.
// Code that uses it has to test for null, as showSettings does.
QWidget *PrivacySettings::makeDiagnostics(Edition::Kind edition)
{
    auto *section = new SettingsSection(QStringLiteral("Diagnostics"));
    if (edition == Edition::Kind::Enterprise) {
        // A row without a control: an empty widget holds the control's place.
        auto *none = new QWidget;
        none->setFixedSize(0, 0);
        diagnosticsRow_ = new SettingsRow(
            QStringLiteral("checkmark.shield.fill"), ui::Palette::mint, QStringLiteral("This build measures nothing"),
            QStringLiteral("No diagnostics, ever. There is nothing to switch off."), none);
    } else {
        const QString title = QStringLiteral("Share diagnostics");
        diagnostics_ = new SettingsToggle(state_.settings().shareDiagnostics, title);
        connect(diagnostics_, &SettingsToggle::changed, this, [this](bool on) {
            Settings settings = state_.settings();
            settings.shareDiagnostics = on;
            state_.setSettings(settings);
        });
        diagnosticsRow_ = new SettingsRow(
            QStringLiteral("exclamationmark.triangle.fill"), ui::Palette::warning, title,
            QStringLiteral("Crash types and timings, linked to your account. Never content."), diagnostics_);
    }
    section->addRow(diagnosticsRow_);
    return section;
}

// Fixed statements without controls; nothing in the page updates them later, so no pointers to
// them are kept.
QWidget *PrivacySettings::makeNeverCaptured()
{
    auto *section = new SettingsSection(QStringLiteral("Never captured"));
    section->addRow(new PrivacyClaim(QStringLiteral("key.fill"), QStringLiteral("Password fields"),
                                     QStringLiteral("Never read."), ui::Palette::mint));
    section->addDivider();
    section->addRow(new PrivacyClaim(QStringLiteral("lock.shield.fill"), QStringLiteral("Password managers"),
                                     QStringLiteral("1Password, Bitwarden, KeePassXC and others."), ui::Palette::mint));
    return section;
}

QWidget *PrivacySettings::makeBuiltOn()
{
    auto *section = new SettingsSection(QStringLiteral("Built on"));
    acknowledgementsRow_ = new SettingsAction(
        QStringLiteral("text.book.closed.fill"), kCoral, QStringLiteral("Acknowledgements"),
        QStringLiteral("Models and software, and their licences."), QStringLiteral("Open"), ActionRole::None, true);
    connect(acknowledgementsRow_, &SettingsAction::triggered, this, &PrivacySettings::openAcknowledgements);
    section->addRow(acknowledgementsRow_);
    return section;
}

// Covers only what lives in the settings. The retention menu is left out because its value comes
// from the preferences and is kept current by setRetentionDays.
void PrivacySettings::showSettings()
{
    keep_->setOn(state_.settings().retainAudio);
    if (diagnostics_)
        diagnostics_->setOn(state_.settings().shareDiagnostics);
}

void PrivacySettings::setRetentionDays(int days)
{
    // Choosing the current period again writes and pushes nothing, and a number outside the list
    // is dropped before it can reach the preferences or the engine.
    if (days == retentionDays_ || !isRetentionChoice(days))
        return;
    retentionDays_ = days;
    retentionMenu_->setSelection(days);
    // The period goes to two places: the preferences, from which the page reads it when it is next
    // built, and the engine, which for 30 days gets {"storage": {"retention_days": 30}}.
    state_.preferences().setValue(PreferenceKey::retentionDays, days);
    const Param::Object config{{QStringLiteral("storage"), Param::Object{{QStringLiteral("retention_days"), days}}}};
    state_.configPushes().push(config);
}

// Sends the command without parameters and handles the answer in a continuation bound to this
// page. The returned future lets a caller wait until the title has been updated.
QFuture<void> PrivacySettings::deleteRecordings()
{
    return continueOn(state_.requests().request(QString::fromLatin1(kPruneCommand), {}, kTimeoutS), this,
                      [this](const ObjectReply &reply) {
                          // On failure pruned_ and the title stay as they were, so the row may
                          // still show the count of an earlier deletion.
                          if (!reply.ok())
                              return;
                          // A successful answer without a usable count still sets pruned_, to 0,
                          // and the title then says that 0 recordings were deleted.
                          pruned_ = removedOf(reply.value());
                          deleteRow_->setTitle(deleteTitle(pruned_));
                      });
}

void PrivacySettings::openAcknowledgements()
{
    // Allows one sheet at a time. For the page to open another later, sheet_ must read as null
    // once the closed sheet has been destroyed.
    if (sheet_)
        return;
    // The sheet is window-modal over the window the page is in (the main window).
    sheet_ = new shell::AcknowledgementsView(acknowledgements_, launcher_, window());
    // Qt deletes the sheet when it closes, so this class never does so itself.
    sheet_->setAttribute(Qt::WA_DeleteOnClose);
    sheet_->open();
}

// The height depends on the width and is left to the stack, which holds all the content; the
// layout around it has no margins to add.
int PrivacySettings::heightForWidth(int width) const
{
    return page_->heightForWidth(width);
}

// Derives the height from a preferred width of 600, so the hint follows the content instead of a
// fixed size.
QSize PrivacySettings::sizeHint() const
{
    return {600, heightForWidth(600)};
}

} // namespace ravlo::settings
