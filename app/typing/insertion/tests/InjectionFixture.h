#pragma once

// The injector, the context reader and the unlock over scripted layers: a bus with one
// application (pid 42) and its fields, a clipboard, a front application, keys that record
// what is posted (and can be made to fail), a preferences file in a folder of its own, and
// virtual time.

#include "typing/insertion/AccessibilityContext.h"
#include "typing/insertion/AccessibilityUnlock.h"
#include "typing/insertion/TextInjector.h"

#include "access/fake/FakeAccessibility.h"
#include "clipboard/fake/FakeClipboard.h"
#include "clock/fake/ManualClock.h"
#include "core/base/DictationLog.h"
#include "core/base/Preferences.h"
#include "frontapp/fake/FakeFrontApp.h"
#include "keys/Keys.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include "testing/TestApplication.h"

#include <gtest/gtest.h>

#include <chrono>
#include <utility>
#include <vector>

namespace ravlo::testing {

// Keys that record every post and fail from the `failFrom`-th post on (0-based; -1: never).
class RecordingKeys final : public Keys {
public:
    bool startWatching() override { return true; }
    void stopWatching() override {}
    bool isWatching() const override { return false; }
    std::optional<QString> grabCombination(quint32, quint16, quint8) override { return std::nullopt; }
    void releaseCombination(quint32) override {}
    bool postKey(quint16 code, bool down) override
    {
        attempts.emplace_back(code, down);
        if (failFrom >= 0 && int(attempts.size()) > failFrom)
            return false;
        posted.emplace_back(code, down);
        return true;
    }
    std::optional<QString> layoutName(quint16) const override { return std::nullopt; }
    QString lastError() const override { return QStringLiteral("no display"); }

    // How many presses of `code` went out.
    int presses(quint16 code) const
    {
        int count = 0;
        for (const auto &[posted_code, down] : posted)
            count += posted_code == code && down ? 1 : 0;
        return count;
    }

    int failFrom = -1;
    std::vector<std::pair<quint16, bool>> attempts;
    std::vector<std::pair<quint16, bool>> posted;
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

    void setFront(const QString &identifier, const QString &folderPath = {})
    {
        frontApp.setCurrent(FrontApplication{kPid, identifier, identifier + QStringLiteral("-class"), folderPath});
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

    QString dictationLog() const
    {
        QFile file(folder.filePath(QStringLiteral("dictation.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir folder;
    Preferences preferences{folder.filePath(QStringLiteral("preferences.json"))};
    FakeAccessibility accessibility;
    FakeClipboard clipboard;
    FakeFrontApp frontApp;
    RecordingKeys keys;
    ManualClock clock;
    AccessibilityUnlock unlock{accessibility, preferences};
    TextInjector injector{accessibility, clipboard, frontApp, keys, unlock, clock};
};

// The rig as a GoogleTest fixture; table cases make a fresh rig (or a rig of their own) each.
template <typename Rig = InjectionRig> class RigFixture : public ::testing::Test, public Rig {};

} // namespace ravlo::testing
