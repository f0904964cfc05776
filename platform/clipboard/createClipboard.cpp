/*
 * Picks the clipboard backend, reading RAVLO_CLIPBOARD_BACKEND on each call; unset or anything but
 * exactly "fake" gives the Qt one.
 */
#include "Clipboard.h"

#include "fake/FakeClipboard.h"
#include "linux/QtClipboard.h"

namespace ravlo {

std::unique_ptr<Clipboard> createClipboard(QObject *parent)
{
    if (qEnvironmentVariable("RAVLO_CLIPBOARD_BACKEND") == QLatin1String("fake"))
        return std::make_unique<FakeClipboard>(parent);
    return std::make_unique<QtClipboard>(parent);
}

} // namespace ravlo
