/*
 * Compares each returning key event with the front of the queue only, after discarding entries
 * that have waited too long.
 */
#include "PostedKeyQueue.h"

namespace ravlo {

void PostedKeyQueue::sent(quint32 keycode, bool down)
{
    dropLost();
    entries_.push_back({keycode, down, clock_.now()});
}

bool PostedKeyQueue::takeReturned(quint32 keycode, bool down)
{
    dropLost();
    if (entries_.empty())
        return false;
    const Entry &oldest = entries_.front();
    if (oldest.keycode != keycode || oldest.down != down)
        return false;
    entries_.pop_front();
    return true;
}

void PostedKeyQueue::dropLost()
{
    const Clock::Instant now = clock_.now();
    // Entries lie in sending order, so the first one young enough ends the search; one aged
    // exactly lostAfter_ stays.
    while (!entries_.empty() && now - entries_.front().sentAt > lostAfter_)
        entries_.pop_front();
}

} // namespace ravlo
