/*
 * Builds the page from four sections and keeps its controls in step with two sources. Clicks on
 * the method menu and on the insertion, behaviour and learning switches write to AppState, whose
 * change signals run showSettings to redraw those controls. The voice section draws the cached
 * voice_ through showVoice; loadVoice replaces that cache when the engine answers, and both
 * setVoiceCheck and forgetVoice end in such a read. The section builders must run before
 * showSettings or showVoice, which use the controls without null checks.
 */
#include "DictationSettings.h"

#include <core/state/AppState.h>
#include <core/state/ConfigPushes.h>
#include <engine/protocol/EngineRequests.h>
#include <settings/kit/RowDivider.h>
#include <settings/kit/SettingsAction.h>
#include <settings/kit/SettingsRow.h>
#include <settings/kit/SettingsSection.h>
#include <settings/kit/SettingsToggle.h>
#include <shell/panes/page/PageStack.h>
#include <ui/tokens/Palette.h>
#include <ui/widgets/controls/PillMenu.h>
#include <ui/widgets/text/TextBlock.h>

#include <tasks/Tasks.h>

#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace ravlo::settings {
namespace {

using Strategy = TextInjector::Strategy;
using ObjectReply = EngineRequests::Reply<JSONValue::Object>;

constexpr ui::ColorPair kOrange{ui::Rgb{0xFF6E4A}};
constexpr ui::ColorPair kBlue{ui::Rgb{0x4F8CFF}};
constexpr ui::ColorPair kEmberStart{ui::Rgb{0xFFB04F}};
constexpr int kSectionSpacing = 28;

constexpr char kStatusCommand[] = "speaker_status";
constexpr char kResetCommand[] = "speaker_reset";

// Built on the first call and shared afterwards. Each choice carries its strategy as an int inside
// a QVariant, so the selection set in showSettings must use the same int form, and the menu's
// handler casts it back.
const QList<ui::PillChoice> &methodOptions()
{
    static const QList<ui::PillChoice> options{
        {QStringLiteral("Automatic"), QVariant::fromValue(int(Strategy::automatic))},
        {QStringLiteral("Direct insertion"), QVariant::fromValue(int(Strategy::accessibility))},
        {QStringLiteral("Paste"), QVariant::fromValue(int(Strategy::paste))},
    };
    return options;
}

} // namespace

DictationSettings::DictationSettings(AppState &state, QWidget *parent)
    : QWidget(parent), state_(state), page_(new shell::PageStack(QMargins(), kSectionSpacing, this))
{
    auto *layout = new QVBoxLayout(this);
    // With no margins here, the page stack gets the full width, so heightForWidth can pass the
    // question straight to it.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page_);
    const shell::PageStack::Edges section{false, true, true};
    page_->addSection(makeInserting(), section);
    page_->addSection(makeBehaviour(), section);
    page_->addSection(makeLearning(), section);
    page_->addSection(makeVoice(), section);

    // Connected only after every section exists, because the slot touches controls from three of
    // them.
    connect(&state_, &AppState::settingsChanged, this, &DictationSettings::showSettings);
    connect(&state_, &AppState::readBrowserFieldsChanged, this, &DictationSettings::showSettings);
    // The menu was created without a selection, so this first call gives it one. showVoice then
    // draws the state without a status, in which the forget row is hidden.
    showSettings();
    showVoice();
}

QString DictationSettings::methodHelp(const Settings &settings)
{
    switch (settings.injection) {
    case Strategy::automatic:
        return QStringLiteral("Direct where possible, paste elsewhere.");
    case Strategy::accessibility:
        return QStringLiteral("Skips the clipboard. Some apps refuse it.");
    case Strategy::paste:
        return QStringLiteral("Works everywhere, via the clipboard.");
    }
    // Reached only when injection holds none of the strategies above, which a cast from an int can
    // produce; the help is then empty.
    return {};
}

SettingsSection *DictationSettings::makeInserting()
{
    auto *section = new SettingsSection(QStringLiteral("Inserting text"));
    methodMenu_ = new ui::PillMenu(methodOptions());
    methodMenu_->setAccessibleName(QStringLiteral("Method"));
    connect(methodMenu_, &ui::PillMenu::selectionRequested, this, [this](const QVariant &value) {
        // The record is copied at the time of the click, changed in one field and written back
        // whole, so the other fields keep their current values. The help text follows through
        // settingsChanged and showSettings.
        Settings settings = state_.settings();
        settings.injection = Strategy(value.toInt());
        state_.setSettings(settings);
    });
    methodRow_ = new SettingsRow(QStringLiteral("text.cursor"), kOrange, QStringLiteral("Method"),
                                 methodHelp(state_.settings()), methodMenu_);
    section->addRow(methodRow_);
    return section;
}

SettingsSection *DictationSettings::makeBehaviour()
{
    auto *section = new SettingsSection(QStringLiteral("Behaviour"));
    const QString stopTitle = QStringLiteral("Stop when you stop speaking");
    autoStop_ = settingToggle(&Settings::autoStopOnSilence, stopTitle);
    section->addRow(new SettingsRow(QStringLiteral("stop.circle.fill"), ui::Palette::danger, stopTitle,
                                    QStringLiteral("Tap-to-toggle shortcuts only"), autoStop_));
    section->addDivider();
    const QString commandsTitle = QStringLiteral("Act on spoken commands");
    voiceCommands_ = settingToggle(&Settings::applyVoiceCommands, commandsTitle);
    section->addRow(new SettingsRow(
        QStringLiteral("text.bubble.fill"), kEmberStart, commandsTitle,
        QStringLiteral("\u201CRV minus one\u201D, \u201Cnew line\u201D, \u201CRV clear\u201D"), voiceCommands_));
    return section;
}

SettingsSection *DictationSettings::makeLearning()
{
    auto *section = new SettingsSection(QStringLiteral("Learning"));
    const QString learnTitle = QStringLiteral("Learn from your corrections");
    learn_ = settingToggle(&Settings::learnFromCorrections, learnTitle);
    section->addRow(new SettingsRow(QStringLiteral("wand.and.stars"), kBlue, learnTitle,
                                    QStringLiteral("A name the first time you fix it; an everyday word the second"),
                                    learn_));
    section->addDivider();
    const QString browserTitle = QStringLiteral("Learn in Chrome, Chromium and Edge");
    // This value is held outside the Settings record, so settingToggle cannot bind it; it has its
    // own setter and its own change signal.
    browser_ = new SettingsToggle(state_.readBrowserFields(), browserTitle);
    connect(browser_, &SettingsToggle::changed, this, [this](bool on) { state_.setReadBrowserFields(on); });
    section->addRow(new SettingsRow(QStringLiteral("globe"), kBlue, browserTitle,
                                    QStringLiteral("May slow some window managers"), browser_));
    return section;
}

SettingsSection *DictationSettings::makeVoice()
{
    voiceSection_ = new SettingsSection(QStringLiteral("Your voice"));
    const QString title = QStringLiteral("Only write my voice");
    // Starts on, the same position showVoice gives the switch while voice_ is empty.
    voiceToggle_ = new SettingsToggle(true, title);
    connect(voiceToggle_, &SettingsToggle::changed, this, &DictationSettings::setVoiceCheck);
    voiceRow_ = new SettingsRow(QStringLiteral("person.wave.2"), ui::Palette::ink, title, VoiceStatus::help(voice_),
                                voiceToggle_);
    voiceSection_->addRow(voiceRow_);
    // Kept as a member because showVoice must hide the divider together with the forget row;
    // otherwise a stray line would remain under the voice switch.
    forgetDivider_ = new RowDivider;
    voiceSection_->addRow(forgetDivider_);
    forgetRow_ = new SettingsAction(QStringLiteral("arrow.counterclockwise"), ui::Palette::danger,
                                    QStringLiteral("Forget my voice"),
                                    QStringLiteral("It learns it again from your next dictations"),
                                    QStringLiteral("Forget"), ActionRole::Destructive, true);
    connect(forgetRow_, &SettingsAction::triggered, this, &DictationSettings::confirmForget);
    voiceSection_->addRow(forgetRow_);
    return voiceSection_;
}

// A switch bound to one Boolean of the settings record: a click writes the record at once.
SettingsToggle *DictationSettings::settingToggle(bool Settings::*field, const QString &label)
{
    auto *toggle = new SettingsToggle(state_.settings().*field, label);
    // The member pointer is captured by value, so the handler can outlive this call. It reads the
    // record again on each click rather than reusing the one seen when the switch was built, which
    // would undo later changes.
    connect(toggle, &SettingsToggle::changed, this, [this, field](bool on) {
        Settings settings = state_.settings();
        settings.*field = on;
        state_.setSettings(settings);
    });
    return toggle;
}

// Slot for both change signals. It redraws all the controls bound to AppState whichever value
// changed, so a write from elsewhere shows here too.
void DictationSettings::showSettings()
{
    const Settings &settings = state_.settings();
    methodMenu_->setSelection(QVariant::fromValue(int(settings.injection)));
    methodRow_->helpText()->setText(methodHelp(settings));
    autoStop_->setOn(settings.autoStopOnSilence);
    voiceCommands_->setOn(settings.applyVoiceCommands);
    learn_->setOn(settings.learnFromCorrections);
    browser_->setOn(state_.readBrowserFields());
}

// Draws the voice section from voice_ alone and sends nothing, so it can be called after any
// change to the cache.
void DictationSettings::showVoice()
{
    voiceToggle_->setOn(voice_ ? voice_->enabled : true);
    voiceRow_->helpText()->setText(VoiceStatus::help(voice_));
    const bool forgettable = voice_ && voice_->enrolled;
    // True when the row's state disagrees with the wanted one: hidden (true) while a voice is
    // enrolled (true), or shown (false) with none enrolled (false). When they already agree, the
    // visibility and geometry work is skipped.
    if (forgetRow_->isHidden() == forgettable) {
        forgetDivider_->setVisible(forgettable);
        forgetRow_->setVisible(forgettable);
        voiceSection_->updateGeometry();
    }
}

void DictationSettings::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (loaded_)
        return;
    // Set before the request goes out, so a second show event while the answer is pending does not
    // ask again. A failed first read is not repeated by showing the page again either.
    loaded_ = true;
    loadVoice();
}

QFuture<void> DictationSettings::loadVoice()
{
    return continueOn(state_.requests().request(QString::fromLatin1(kStatusCommand), {}, kTimeoutS), this,
                      [this](const ObjectReply &reply) {
                          // A failed read leaves voice_ and the controls as they were. A good one
                          // replaces the whole status, so a key absent from the reply falls back
                          // to its default, not to the earlier value.
                          if (!reply.ok())
                              return;
                          voice_ = VoiceStatus::from(reply.value());
                          showVoice();
                      });
}

void DictationSettings::setVoiceCheck(bool on)
{
    // Changes the cached copy so that the switch and help move before the engine answers. Without
    // a status there is nothing to change, and showVoice puts the switch back on, yet the push is
    // still sent.
    if (voice_)
        voice_->enabled = on;
    showVoice();
    const Param::Object config{{QStringLiteral("speaker"), Param::Object{{QStringLiteral("enabled"), on}}}};
    // The push's reply is not examined: after success or refusal alike, the read that follows
    // decides what is shown. If that read fails too, the position chosen above stays.
    state_.configPushes().push(config, this, [this](const ObjectReply &) { loadVoice(); });
}

void DictationSettings::confirmForget()
{
    // One box at a time. The QPointer becomes null when the closed box is deleted, so the guard
    // lifts by itself.
    if (confirmation_)
        return;
    confirmation_ = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Forget your voice?"),
                                    QStringLiteral("Forget your voice?"), QMessageBox::NoButton, window());
    confirmation_->setTextFormat(Qt::PlainText);
    confirmation_->setInformativeText(
        QStringLiteral("RAVLO writes every voice until it has learned yours again from your next dictations."));
    confirmation_->setWindowModality(Qt::WindowModal);
    confirmation_->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *cancel = confirmation_->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton *forget = confirmation_->addButton(QStringLiteral("Forget"), QMessageBox::DestructiveRole);
    // Enter and Escape both lead to Cancel, so forgetting takes a deliberate choice of the other
    // button.
    confirmation_->setDefaultButton(cancel);
    confirmation_->setEscapeButton(cancel);
    connect(forget, &QPushButton::clicked, this, &DictationSettings::forgetVoice);
    // Returns at once instead of running a nested event loop; the answer arrives through the
    // clicked signal.
    confirmation_->open();
}

void DictationSettings::forgetVoice()
{
    // voice_ is not cleared here, so the forget row stays until a successful read reports that no
    // voice is enrolled.
    continueOn(state_.requests().request(QString::fromLatin1(kResetCommand), {}, kTimeoutS), this,
               [this](const ObjectReply &) { loadVoice(); });
}

int DictationSettings::heightForWidth(int width) const
{
    return page_->heightForWidth(width);
}

QSize DictationSettings::sizeHint() const
{
    // The height depends on the width, so the hint picks a width of 600 and asks for the matching
    // height.
    return {600, heightForWidth(600)};
}

} // namespace ravlo::settings
