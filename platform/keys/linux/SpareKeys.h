#pragma once

#include <QtGlobal>

#include <optional>
#include <vector>

struct _XDisplay;

namespace ravlo {

// Keys of the X keyboard that the keyboard map leaves without any symbol, lent to characters
// the layout cannot type: a lent key is given the character's keysyms, pressed through XTest,
// and given its empty map back later (restore()).
//
// The map of a lent key is not put back at once because every program reads the new keyboard
// map only when it handles the server's notice of the change, which comes before the key event
// in its queue but may be handled after we sent the next change: a key given back at once could
// reach a busy program as a key without a symbol. Keys stay lent until restore(), and a key
// bound to a character is used again for it; when every spare key is lent, the one used least
// recently is bound anew.
//
// Used on the X connection's thread (the GUI thread).
class SpareKeys {
public:
    // The key that types `keysyms` (its symbols by shift level: one, or a lower and an upper
    // case), lending one when no lent key does; none when the keyboard has no spare key.
    std::optional<quint32> lend(_XDisplay *display, const std::vector<quint32> &keysyms);
    // Gives every lent key its empty map back.
    void restore(_XDisplay *display);
    bool isLending() const { return !loans_.empty(); }
    // Every spare key, lent or not (empty until the first lend()).
    const std::vector<quint32> &keys() const { return spares_; }
    // Forgets the keys (the connection is closed; the server may have another map next time).
    void forget();

private:
    struct Loan {
        quint32 keycode;
        std::vector<quint32> keysyms;
        quint64 lastUse;
    };

    void findSpares(_XDisplay *display);

    bool found_ = false;
    std::vector<quint32> spares_;
    std::vector<Loan> loans_;
    quint64 uses_ = 0;
};

} // namespace ravlo
