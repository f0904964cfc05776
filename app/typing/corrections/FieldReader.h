#pragma once

#include "typing/corrections/CorrectionTracker.h"
#include "typing/corrections/CorrectionWatcher.h"

#include "access/AccessibleElement.h"

#include <QtGlobal>

#include <atomic>
#include <optional>

namespace ravlo {

class Accessibility;
class FrontApp;

// The correction sessions' work on the accessibility bus: reading a watched field and asking
// where the keyboard focus is. Every call blocks its thread on the bus (each answer bounded by
// the element's timeout, 250 ms), so the sessions run them on Pool::context, in order
// (SerialWork), never on the GUI thread. Keeps no state of its own; the layers must outlive it
// and every call in flight.
class FieldReader {
public:
    // One read of a field: the reading, or none with the accessibility error that made it fail.
    struct Read {
        std::optional<CorrectionTracker::FieldReading> reading;
        int error = 0; // an AccessError number; 0 when the field was read
    };

    // What the bus side knows of one watched field. Touched only by the work the sessions queue
    // (one piece at a time), except `finished`, which the GUI thread sets.
    struct Field {
        AccessibleElement element;
        qint64 pid = 0;         // the element's application; 0: unknown
        int failuresInARow = 0; // consecutive unreadable reads
        // The passage's baseline once it is found: a field the session moves to must show it.
        std::optional<CorrectionWatcher::Baseline> baseline;
        std::atomic<bool> finished{false};
    };

    // Longest text read from a field, in the element's offsets: a text of more cannot be
    // followed (it holds more than the follower's characters), and is not read.
    static constexpr qint64 kMaxReadOffsets = CorrectionWatcher::kMaxFollowedCharacters * 4;

    FieldReader(Accessibility &accessibility, FrontApp &frontApp);

    // The element's whole text, caret and selection (UTF-16 positions).
    Read read(const AccessibleElement &element) const;
    // The element that has the keyboard focus on the desktop: the focused element of the
    // application in front. A null handle when none has it or it cannot be read.
    AccessibleElement focused() const;
    // The focused element of the application `pid`.
    AccessibleElement focusedIn(qint64 pid) const;
    // The element another field of the same application now has the focus in, when the session
    // may move there and it reads: not `field.element` itself, not a password field (which the
    // bus layer never reads). With `mustFollow`, also only when the passage can be followed
    // into its text. None otherwise.
    std::optional<std::pair<AccessibleElement, Read>> movedTo(const Field &field, bool mustFollow) const;

private:
    Accessibility &accessibility_;
    FrontApp &frontApp_;
};

} // namespace ravlo
