#pragma once

// What every clipboard backend must do, run against the scripted fake and against X11, for the
// clipboard and for its primary selection. A backend comes with "another program" that copies
// and pastes.

#include "clipboard/Clipboard.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include "testing/WaitUntil.h"

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace ravlo::testing {

struct ClipboardUnderTest {
    Clipboard &clipboard;
    std::function<bool(const ClipboardContents &)> otherProgramCopies;
    // Asks for the clipboard's text as a pasting program does, without running the event loop
    // of this process; returns whether the request went out.
    std::function<bool()> otherProgramAsksForText;
    // The text the program that asked got (none: no answer); runs the event loop until then.
    std::function<std::optional<QString>()> otherProgramsText;
    // Runs the event loop until `done` holds (at most a few seconds).
    std::function<bool(const std::function<bool()> &)> waitUntil;
};

inline QByteArray dataOf(const ClipboardContents &contents, const QString &type)
{
    for (const ClipboardFormat &format : contents)
        if (format.mimeType == type)
            return format.data;
    return {};
}

// Another program pastes: asks for the text and waits for it.
inline std::optional<QString> otherProgramPastes(const ClipboardUnderTest &t)
{
    if (!t.otherProgramAsksForText())
        return std::nullopt;
    return t.otherProgramsText();
}

inline void checkClipboardContract(ClipboardUnderTest t)
{
    Clipboard &clipboard = t.clipboard;
    QObject context;
    std::vector<quint64> changed;
    std::vector<quint64> requested;
    QObject::connect(&clipboard, &Clipboard::changed, &context, [&](quint64 count) { changed.push_back(count); });
    QObject::connect(&clipboard, &Clipboard::textRequested, &context,
                     [&](quint64 count) { requested.push_back(count); });

    // Our concealed text: counted once, readable, marked.
    const quint64 start = clipboard.changeCount();
    const quint64 ours = clipboard.writeText(QStringLiteral("pasted text"), true);
    EXPECT_EQ(ours, start + 1);
    EXPECT_EQ(clipboard.changeCount(), ours);
    EXPECT_EQ(changed, std::vector<quint64>{ours});
    EXPECT_TRUE(clipboard.isConcealed());
    const ClipboardContents held = clipboard.contents();
    EXPECT_EQ(dataOf(held, QStringLiteral("text/plain")), QByteArray("pasted text"));
    EXPECT_EQ(dataOf(held, QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
    EXPECT_TRUE(requested.empty()) << "our own reads are not requests";

    // Another program pastes it: one notice, naming the write. The notice comes through the
    // event loop, after the request was answered, never inside the call that answers it.
    ASSERT_TRUE(t.otherProgramAsksForText());
    EXPECT_TRUE(requested.empty()) << "the notice came before the event loop ran";
    EXPECT_EQ(t.otherProgramsText(), QStringLiteral("pasted text"));
    EXPECT_TRUE(t.waitUntil([&] { return !requested.empty(); }));
    EXPECT_EQ(requested, std::vector<quint64>{ours});

    // Another program copies: counted, and its content is read.
    ASSERT_TRUE(t.otherProgramCopies({{QStringLiteral("text/plain"), QByteArray("copied")},
                                      {QStringLiteral("text/html"), QByteArray("<i>copied</i>")}}));
    EXPECT_TRUE(t.waitUntil([&] { return clipboard.changeCount() == ours + 1; }));
    EXPECT_EQ(clipboard.changeCount(), ours + 1);
    EXPECT_FALSE(clipboard.isConcealed());
    const ClipboardContents theirs = clipboard.contents();
    EXPECT_EQ(dataOf(theirs, QStringLiteral("text/plain")), QByteArray("copied"));
    EXPECT_EQ(dataOf(theirs, QStringLiteral("text/html")), QByteArray("<i>copied</i>"));

    // Writing those contents back gives the same content to the next reader.
    clipboard.write(theirs);
    EXPECT_EQ(clipboard.changeCount(), ours + 2);
    EXPECT_EQ(otherProgramPastes(t), QStringLiteral("copied"));
    EXPECT_EQ(dataOf(clipboard.contents(), QStringLiteral("text/html")), QByteArray("<i>copied</i>"));

    // Another program's secret is seen as concealed.
    ASSERT_TRUE(t.otherProgramCopies({{QStringLiteral("text/plain"), QByteArray("hunter2")},
                                      {QStringLiteral("x-kde-passwordManagerHint"), QByteArray("secret")}}));
    EXPECT_TRUE(t.waitUntil([&] { return clipboard.changeCount() == ours + 3; }));
    EXPECT_TRUE(clipboard.isConcealed());

    // Cleared: nobody owns it, nothing to paste.
    clipboard.clear();
    EXPECT_EQ(clipboard.changeCount(), ours + 4);
    EXPECT_TRUE(clipboard.contents().isEmpty());
    EXPECT_EQ(otherProgramPastes(t).value_or(QString()), QString());
    EXPECT_EQ(requested, std::vector<quint64>{ours}) << "only our text's requests are noticed";
}

// The longest a contract waits for a notice: only a hung test reaches it.
inline constexpr std::chrono::seconds kPatience{60};

// A program that pastes a secret text: the text it got (none: nothing). Runs the event loop
// until it has its answer.
using SecretReader = std::function<std::optional<QString>()>;

// A secret text goes to the program in front alone (`focusedPastes`, a program whose window has
// the input focus); a program without the focus (`unfocusedPastes`) asks for it and gets
// nothing, and its request is not reported as a paste. The next write ends the restriction.
inline void checkSecretTextContract(Clipboard &clipboard, const SecretReader &focusedPastes,
                                    const SecretReader &unfocusedPastes)
{
    QObject context;
    std::vector<quint64> requested;
    QObject::connect(&clipboard, &Clipboard::textRequested, &context,
                     [&](quint64 count) { requested.push_back(count); });

    const quint64 start = clipboard.changeCount();
    const quint64 secret = clipboard.writeSecretText(QStringLiteral("hunter2"));
    EXPECT_EQ(secret, start + 1);
    EXPECT_EQ(clipboard.changeCount(), secret);
    EXPECT_TRUE(clipboard.isConcealed());

    EXPECT_EQ(unfocusedPastes().value_or(QString()), QString()) << "a program not in front got the secret";
    EXPECT_EQ(unfocusedPastes().value_or(QString()), QString()) << "asking again does not help";
    EXPECT_EQ(focusedPastes(), QStringLiteral("hunter2"));
    // The refused requests were made before the answered one: had any been reported, its notice
    // would have come first.
    ASSERT_TRUE(waitUntil([&] { return !requested.empty(); }, kPatience));
    QCoreApplication::processEvents();
    EXPECT_EQ(requested, std::vector<quint64>{secret}) << "only the answered request is a paste";

    // Once the secret is replaced, the clipboard serves everybody again.
    const quint64 plain = clipboard.writeText(QStringLiteral("for everybody"), true);
    EXPECT_EQ(unfocusedPastes(), QStringLiteral("for everybody"));
    ASSERT_TRUE(waitUntil([&] { return requested.size() == 2; }, kPatience));
    EXPECT_EQ(requested.back(), plain);
    clipboard.clear();
}

// The clipboard and its primary selection are two selections: a write to one leaves the other
// as it was, and each counts its own changes.
inline void checkSelectionsAreSeparate(Clipboard &clipboard)
{
    Clipboard *primary = clipboard.primarySelection();
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(primary->primarySelection(), nullptr);
    primary->clear();
    const quint64 primaryCount = primary->changeCount();
    clipboard.writeText(QStringLiteral("on the clipboard"), false);
    EXPECT_EQ(primary->changeCount(), primaryCount);
    EXPECT_TRUE(primary->contents().isEmpty());

    const quint64 clipboardCount = clipboard.changeCount();
    primary->writeText(QStringLiteral("selected"), true);
    EXPECT_EQ(primary->changeCount(), primaryCount + 1);
    EXPECT_TRUE(primary->isConcealed());
    EXPECT_EQ(clipboard.changeCount(), clipboardCount);
    EXPECT_FALSE(clipboard.isConcealed());
    EXPECT_EQ(dataOf(clipboard.contents(), QStringLiteral("text/plain")), QByteArray("on the clipboard"));
    EXPECT_EQ(dataOf(primary->contents(), QStringLiteral("text/plain")), QByteArray("selected"));
    clipboard.clear();
    primary->clear();
}

} // namespace ravlo::testing
