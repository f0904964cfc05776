// typing_insert: how long a 200-character sentence takes to land in another application's
// field, typed through the accessibility bus and by paste: from the injector's call until the
// text target reports the new text. Median of 50 insertions each; targets 60 ms and 150 ms.
//
// Needs an X display with a window manager, a D-Bus session and the accessibility bus, as
// scripts/test starts them for the platform tests.

#include "typing/insertion/AccessibilityUnlock.h"
#include "typing/insertion/TextInjector.h"

#include "access/linux/AtspiAccessibility.h"
#include "clipboard/linux/QtClipboard.h"
#include "clock/Clock.h"
#include "base/Preferences.h"
#include "frontapp/linux/X11FrontApp.h"
#include "keys/Keys.h"
#include "testing/TextTargetProgram.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

using namespace ravlo;
using namespace std::chrono_literals;

namespace {

constexpr int kRuns = 50;
constexpr double kAccessibilityTargetMs = 60;
constexpr double kPasteTargetMs = 150;

// Exactly 200 characters.
const QString kSentence =
    QStringLiteral("The quick brown fox jumps over the lazy dog while the patient farmer counts his sheep, "
                   "and the children laugh in the garden as the late summer sun sets slowly behind the quiet green "
                   "hills of our home.");

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The milliseconds of each insertion, or none when one did not land.
std::optional<std::vector<double>> measure(testing::TextTargetProgram &target, TextInjector &injector,
                                           Accessibility &accessibility, TextInjector::Strategy strategy)
{
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        const char *way = strategy == TextInjector::Strategy::paste ? "paste" : "accessibility";
        auto fail = [&](const char *step) {
            std::fprintf(stderr, "typing_insert: %s, run %d: %s\n", way, run + 1, step);
            return std::nullopt;
        };
        if (!target.set(QStringLiteral("line"), QString()))
            return fail("the field could not be emptied");
        // The field must be seen empty and focused on the bus before the clock starts.
        if (!ravlo::waitUntil([&] {
                const AccessibleElement element = accessibility.focusedElement(target.pid());
                if (!element)
                    return false;
                const ravlo::Outcome<ravlo::ElementDescription> description = accessibility.describe(element);
                if (!description.ok() || !description->focused || description->multiLine)
                    return false; // not the line field (yet)
                const auto around = accessibility.textAroundCaret(element, 0, 0);
                return around.ok() && around->characterCount == 0;
            }))
            return fail("the field was not seen empty on the bus");
        target.forgetOutput();
        const auto start = std::chrono::steady_clock::now();
        QFuture<TextInjector::Insertion> done = injector.insert(kSentence, strategy);
        if (!target.waitForText(QStringLiteral("line"), kSentence))
            return fail("the sentence did not land");
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (!ravlo::waitUntil([&] { return done.isFinished(); }) || done.result() != TextInjector::Insertion::inserted)
            return fail("the insertion was not reported done");
    }
    return times;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    if (kSentence.size() != 200) {
        std::fprintf(stderr, "typing_insert: the sentence has %lld characters, not 200\n", qlonglong(kSentence.size()));
        return 1;
    }

    QTemporaryDir folder;
    Preferences preferences(folder.filePath(QStringLiteral("preferences.json")));
    testing::TextTargetProgram target(QStringLiteral(RAVLO_TEXT_TARGET));
    AtspiAccessibility accessibility;
    QtClipboard clipboard;
    X11FrontApp frontApp;
    const std::unique_ptr<Keys> keys = createKeys();
    AccessibilityUnlock unlock(accessibility, preferences);
    TextInjector injector(accessibility, clipboard, frontApp, *keys, unlock, Clock::system());

    // The injector types into the front application: wait until the window manager has made
    // the target's window the active one, as well as for the bus to see the focus.
    if (!target.ready() || !target.focus(QStringLiteral("line")) || !ravlo::waitUntil([&] {
            const std::optional<FrontApplication> front = frontApp.current();
            return front && front->pid == target.pid() && accessibility.focusedElement(target.pid());
        })) {
        std::fprintf(stderr, "typing_insert: the text target did not come up on the accessibility bus\n");
        return 1;
    }
    const auto byBus = measure(target, injector, accessibility, TextInjector::Strategy::accessibility);
    const auto byPaste = measure(target, injector, accessibility, TextInjector::Strategy::paste);
    if (!byBus || !byPaste) {
        return 1;
    }
    const double bus = median(*byBus);
    const double paste = median(*byPaste);
    std::printf("typing_insert: 200 characters, median of %d: accessibility %.1f ms (%.2f of the %.0f ms target), "
                "paste %.1f ms (%.2f of the %.0f ms target)\n",
                kRuns, bus, bus / kAccessibilityTargetMs, kAccessibilityTargetMs, paste, paste / kPasteTargetMs,
                kPasteTargetMs);
    return 0;
}
