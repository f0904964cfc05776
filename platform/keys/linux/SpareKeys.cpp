/*
 * Borrows keys the server's keyboard map leaves empty by rewriting that map over the connection
 * passed in. The first lend() scans for such keys and the result stands until forget(). From then
 * on lend() reuses a matching loan, takes an unlent key, or rebinds an old loan. The map changes
 * are only queued here, so the caller flushes them.
 */
#include "SpareKeys.h"

#include <X11/Xlib.h>

#include <algorithm>

namespace ravlo {

std::optional<quint32> SpareKeys::lend(Display *display, const std::vector<quint32> &keysyms)
{
    if (!found_)
        findSpares(display);
    ++uses_;
    const auto bound =
        std::find_if(loans_.begin(), loans_.end(), [&](const Loan &loan) { return loan.keysyms == keysyms; });
    if (bound != loans_.end()) {
        bound->lastUse = uses_;
        return bound->keycode;
    }
    Loan *loan = nullptr;
    if (loans_.size() < spares_.size()) {
        // Loans are only appended or cleared together, so their count indexes the next unlent key:
        // with two loans, spares_[2] is taken.
        loans_.push_back({spares_[loans_.size()], {}, 0});
        loan = &loans_.back();
    } else if (!loans_.empty()) {
        // With lastUse values 5, 3 and 9, the loan at 3 is rebound.
        loan = &*std::min_element(loans_.begin(), loans_.end(),
                                  [](const Loan &a, const Loan &b) { return a.lastUse < b.lastUse; });
    } else {
        return std::nullopt;
    }
    std::vector<KeySym> symbols(keysyms.begin(), keysyms.end());
    XChangeKeyboardMapping(display, int(loan->keycode), int(symbols.size()), symbols.data(), 1);
    loan->keysyms = keysyms;
    loan->lastUse = uses_;
    return loan->keycode;
}

void SpareKeys::restore(Display *display)
{
    KeySym none = NoSymbol;
    for (const Loan &loan : loans_)
        XChangeKeyboardMapping(display, int(loan.keycode), 1, &none, 1);
    loans_.clear();
}

void SpareKeys::forget()
{
    found_ = false;
    spares_.clear();
    loans_.clear();
}

void SpareKeys::findSpares(Display *display)
{
    // Set before the scan, so a keyboard without spare keys is not queried again by each lend().
    found_ = true;
    int first = 0;
    int last = 0;
    XDisplayKeycodes(display, &first, &last);
    int perKeycode = 0;
    KeySym *map = XGetKeyboardMapping(display, KeyCode(first), last - first + 1, &perKeycode);
    if (!map)
        return;
    // From the top: the highest keycodes are the ones keyboards have least often.
    for (int keycode = last; keycode >= first; --keycode) {
        const KeySym *symbols = map + std::ptrdiff_t(keycode - first) * perKeycode;
        if (std::all_of(symbols, symbols + perKeycode, [](KeySym symbol) { return symbol == NoSymbol; }))
            spares_.push_back(quint32(keycode));
    }
    XFree(map);
}

} // namespace ravlo
