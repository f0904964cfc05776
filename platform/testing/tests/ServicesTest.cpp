// The test harness gives each test the services it asks for: an X display with a window
// manager, the session bus with the accessibility bus and the keyring on it, and a sound
// server whose capture source records what is played into its null sink.

#include "testing/RequireService.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// False also when there is no usable bus: the interface pointer is null without a connection, and
// a failed call's reply yields a default value, false.
bool sessionBusHasOwner(const char *name)
{
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    return bus && bus->isServiceRegistered(QString::fromLatin1(name)).value();
}

} // namespace

TEST(TestServices, DisplayHasAWindowManager)
{
    RAVLO_REQUIRE_SERVICE("DISPLAY");
    std::unique_ptr<Display, int (*)(Display *)> display(XOpenDisplay(nullptr), XCloseDisplay);
    ASSERT_TRUE(display) << "cannot open the display";
    // With only-if-exists set to True the call creates no atom, and returns None, which is 0, when
    // the name has not been interned on this server.
    const Atom check = XInternAtom(display.get(), "_NET_SUPPORTING_WM_CHECK", True);
    ASSERT_NE(check, 0u) << "no window manager has announced itself";
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    // Offset 0 and length 1 ask for a single 32-bit unit, enough for one window id, and False
    // leaves the property in place. If the root window lacks the property, count is 0 and the
    // check below fails.
    XGetWindowProperty(display.get(), DefaultRootWindow(display.get()), check, 0, 1, False, XA_WINDOW, &type, &format,
                       &count, &after, &data);
    EXPECT_EQ(count, 1u);
    if (data)
        XFree(data);
}

TEST(TestServices, SessionBusCarriesTheAccessibilityBusAndTheKeyring)
{
    RAVLO_REQUIRE_SERVICE("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    EXPECT_TRUE(sessionBusHasOwner("org.a11y.Bus"));
    EXPECT_TRUE(sessionBusHasOwner("org.freedesktop.secrets"));
}

TEST(TestServices, CaptureSourceRecordsWhatThePlaybackSinkPlays)
{
    RAVLO_REQUIRE_SERVICE("PULSE_SERVER");
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, 16000, 1};
    int error = 0;
    // The recorder opens before the player, so that its stream already exists when the tone
    // starts. An unset RAVLO_TEST_SOURCE gives a null device name, which selects the server's
    // default source.
    std::unique_ptr<pa_simple, void (*)(pa_simple *)> recorder(pa_simple_new(nullptr, "ravlo-test", PA_STREAM_RECORD,
                                                                             std::getenv("RAVLO_TEST_SOURCE"), "record",
                                                                             &spec, nullptr, nullptr, &error),
                                                               pa_simple_free);
    ASSERT_TRUE(recorder) << pa_strerror(error);
    std::unique_ptr<pa_simple, void (*)(pa_simple *)> player(pa_simple_new(nullptr, "ravlo-test", PA_STREAM_PLAYBACK,
                                                                           std::getenv("RAVLO_TEST_SINK"), "play",
                                                                           &spec, nullptr, nullptr, &error),
                                                             pa_simple_free);
    ASSERT_TRUE(player) << pa_strerror(error);

    // One second of a 440 Hz tone at half scale, then listen for it.
    std::vector<float> tone(16000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * std::sin(2.0f * float(M_PI) * 440.0f * float(i) / 16000.0f);
    // Returns once the samples are handed over, not once they are heard; player stays open through
    // the loop below, so the rest can still play out.
    ASSERT_EQ(pa_simple_write(player.get(), tone.data(), tone.size() * sizeof(float), &error), 0) << pa_strerror(error);

    float loudest = 0;
    std::vector<float> block(1600); // 100 ms
    // Capture may begin with silence, so up to 30 blocks of 100 ms, 3 seconds of audio, are read.
    // The limit of 0.25 is half the tone's peak of 0.5, and the loop ends early after the first
    // block that reaches it.
    for (int blocks = 0; blocks < 30 && loudest < 0.25f; ++blocks) {
        ASSERT_EQ(pa_simple_read(recorder.get(), block.data(), block.size() * sizeof(float), &error), 0)
            << pa_strerror(error);
        for (float sample : block)
            loudest = std::max(loudest, std::fabs(sample));
    }
    EXPECT_GT(loudest, 0.25f) << "the tone played into the sink never reached the capture source";
}
