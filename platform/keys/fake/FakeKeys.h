#pragma once

#include "../Keys.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <utility>

namespace ravlo {

// A scripted keyboard for tests: the test sends the events the desktop would report and
// decides which combinations the "system" refuses. Calls the code under test makes are
// recorded.
class FakeKeys final : public Keys {
    Q_OBJECT
public:
    using Keys::Keys;

    Outcome<> startWatching() override;
    void stopWatching() override { watching_ = false; }
    bool isWatching() const override { return watching_; }
    Outcome<> grabCombination(quint32 id, quint16 code, quint8 modifiers) override;
    void releaseCombination(quint32 id) override;
    Outcome<> postKey(quint16 code, bool down) override;
    // Records the text and, while watching, reports a press and release of each character,
    // marked ours, its text in the press.
    Outcome<> postText(const QString &text) override;
    bool shortcutModifierHeld() override;
    std::optional<QString> layoutName(quint16 code) const override;
    // Numbers keys as X11 does (X keycodes), so that a test writes the key events of its
    // windows as the X server sends them.
    NativeKey nativeKey(quint32 nativeCode) const override;

    // --- scripting ---
    // Makes startWatching() fail with `reason` (none: succeed again).
    void failWatching(std::optional<QString> reason) { watchFailure_ = std::move(reason); }
    // Makes grabbing this combination fail with `reason`, until allowCombination().
    void refuseCombination(quint16 code, quint8 modifiers, QString reason);
    void allowCombination(quint16 code, quint8 modifiers);
    void setLayoutName(quint16 code, QString name) { layoutNames_.insert(code, std::move(name)); }
    // Makes postKey() and postText() fail with `reason` (none: succeed again).
    void failPosting(std::optional<QString> reason) { postFailure_ = std::move(reason); }

    // Reports an event of the desktop (only while watching, as the real backend). Its flags are
    // the modifiers held from then on.
    void send(const KeyEvent &event);
    // Modifier key `code` down or up with the flags held afterwards.
    void sendFlags(quint16 code, quint64 flagsAfter, bool ours = false);
    // A key press or release of an ordinary key.
    void sendKey(quint16 code, bool down, quint64 flags = 0, QString text = {}, bool ours = false, bool repeat = false);
    void sendClick();
    // A press or release of a grabbed combination (only if it is grabbed).
    void sendCombination(quint16 code, quint8 modifiers, bool pressed);

    struct Grab {
        quint32 id;
        quint16 code;
        quint8 modifiers;
    };
    const QList<Grab> &grabs() const { return grabs_; }
    const QList<std::pair<quint16, bool>> &posted() const { return posted_; }
    // Every text postText() typed, in order.
    const QStringList &texts() const { return texts_; }

private:
    bool watching_ = false;
    std::optional<QString> watchFailure_;
    std::optional<QString> postFailure_;
    quint64 heldFlags_ = 0;           // the flags of the last event sent
    QHash<quint32, QString> refused_; // key: code << 8 | modifiers
    QHash<quint16, QString> layoutNames_;
    QList<Grab> grabs_;
    QList<std::pair<quint16, bool>> posted_;
    QStringList texts_;
};

} // namespace ravlo
