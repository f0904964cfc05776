#pragma once

// The injector, the context reader and the unlock over scripted layers: a bus with one
// application (pid 42) and its fields, a clipboard, a front application, keys that record
// what is posted (and can be made to fail), a preferences file in a folder of its own, and
// virtual time. The injector's bus work runs on Pool::context: a test runs the event loop until
// its outcome is back (settle(), waitForPastes()).

#include "typing/insertion/AccessibilityContext.h"
#include "typing/insertion/AccessibilityUnlock.h"
#include "typing/insertion/TextInjector.h"

#include "access/fake/FakeAccessibility.h"
#include "base/DictationLog.h"
#include "base/Preferences.h"
#include "clipboard/fake/FakeClipboard.h"
#include "clock/fake/ManualClock.h"
#include "frontapp/fake/FakeFrontApp.h"
#include "keys/Keys.h"
#include "keys/PasteKeys.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include "testing/TestApplication.h"
#include "testing/WaitUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <utility>
#include <vector>

namespace ravlo {

inline void PrintTo(TextInjector::Insertion insertion, std::ostream *out)
{
    switch (insertion) {
    case TextInjector::Insertion::inserted:
        *out << "inserted";
        return;
    case TextInjector::Insertion::notInserted:
        *out << "not inserted";
        return;
    }
}

inline void PrintTo(const TextInjector::Deletion &deletion, std::ostream *out)
{
    *out << deletion.characters << " characters, " << (deletion.confirmed ? "confirmed" : "not confirmed");
}

} // namespace ravlo

namespace ravlo::testing {

// The longest a test waits for work of the pools to come back: only a hung test reaches it.
inline constexpr std::chrono::seconds kPatience{60};

// Runs the event loop until `future` has finished and returns its result (the value of a
// default T, with a failure, when it never comes or was cancelled).
template <typename T> T settle(QFuture<T> future)
{
    if (!waitUntil([&] { return future.isFinished(); }, kPatience) || future.resultCount() == 0) {
        ADD_FAILURE() << "the injector's work did not come back";
        return T{};
    }
    return future.result();
}

// Keys that record every post and fail from the `failFrom`-th post on (0-based; -1: never); a
// text fails to be typed while `textFailure` is set.
class RecordingKeys final : public Keys {
public:
    Outcome<> startWatching() override { return {}; }
    void stopWatching() override {}
    bool isWatching() const override { return false; }
    Outcome<> grabCombination(quint32, quint16, quint8) override { return {}; }
    void releaseCombination(quint32) override {}
    Outcome<> postKey(quint16 code, bool down) override
    {
        attempts.emplace_back(code, down);
        if (failFrom >= 0 && int(attempts.size()) > failFrom)
            return Problem{QStringLiteral("no display")};
        posted.emplace_back(code, down);
        return {};
    }
    Outcome<> postText(const QString &text) override
    {
        if (textFailure)
            return Problem{*textFailure};
        texts.push_back(text);
        return {};
    }
    bool shortcutModifierHeld() override { return false; }
    std::optional<QString> layoutName(quint16) const override { return std::nullopt; }
    NativeKey nativeKey(quint32) const override { return {}; }

    // How many presses of `code` went out.
    int presses(quint16 code) const
    {
        int count = 0;
        for (const auto &[posted_code, down] : posted)
            count += posted_code == code && down ? 1 : 0;
        return count;
    }

    int failFrom = -1;
    std::optional<QString> textFailure; // postText() fails with it
    std::vector<std::pair<quint16, bool>> attempts;
    std::vector<std::pair<quint16, bool>> posted;
    std::vector<QString> texts;
};

inline constexpr qint64 kPid = 42;

struct InjectionRig {
    InjectionRig()
    {
        testApplication();
        DictationLog::setLocationForTesting(folder.filePath(QStringLiteral("dictation.log")));
        accessibility.addApplication(kPid, QStringLiteral("editor"), QStringLiteral("Notes — editor"));
        accessibility.setFocusedApplication(kPid);
        setFront(QStringLiteral("editor"));
    }
    ~InjectionRig() { DictationLog::setLocationForTesting(std::nullopt); }
    InjectionRig(const InjectionRig &) = delete;
    InjectionRig &operator=(const InjectionRig &) = delete;

    // The front application; its WM_CLASS class is `windowClass`, or "<identifier>-class".
    void setFront(const QString &identifier, const QString &folderPath = {}, const QString &windowClass = {})
    {
        const QString name = windowClass.isEmpty() ? identifier + QStringLiteral("-class") : windowClass;
        frontApp.setCurrent(FrontApplication{kPid, identifier, name, folderPath});
    }

    // Adds a text field of the front application and gives it the focus.
    int focusField(FakeAccessibility::Element element)
    {
        element.focused = true;
        const int id = accessibility.addElement(std::move(element));
        accessibility.setFocus(kPid, id);
        return id;
    }

    static FakeAccessibility::Element field(const QString &text, qsizetype caret = -1)
    {
        FakeAccessibility::Element e;
        e.text = text;
        e.caret = caret < 0 ? text.size() : caret;
        return e;
    }

    // Runs the event loop until `count` pastes have been posted (V or Insert went down).
    bool waitForPastes(int count = 1)
    {
        return waitUntil([&] { return keys.presses(PasteKeys::kKeyV) + keys.presses(PasteKeys::kKeyInsert) >= count; },
                         kPatience);
    }

    QString dictationLog() const
    {
        QFile file(folder.filePath(QStringLiteral("dictation.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir folder;
    Preferences preferences{folder.filePath(QStringLiteral("preferences.json"))};
    FakeAccessibility accessibility;
    FakeClipboard clipboard;
    FakeClipboard &primary = *clipboard.primarySelection();
    FakeFrontApp frontApp;
    RecordingKeys keys;
    ManualClock clock;
    AccessibilityUnlock unlock{accessibility, preferences};
    TextInjector injector{accessibility, clipboard, frontApp, keys, unlock, clock};
};

// The rig as a GoogleTest fixture; table cases make a fresh rig (or a rig of their own) each.
template <typename Rig = InjectionRig> class RigFixture : public ::testing::Test, public Rig {};

} // namespace ravlo::testing
