#pragma once

#include <QtGlobal>

namespace ravlo {

// How the system itself uses the fn key, so that the interface can warn when fn also does
// something else. The desktops of Linux have no such setting (the right Ctrl key plays fn), so
// fn never does anything else here.
namespace GlobeKey {

// The system's use of the fn key; the stored integer is the case's position.
enum class Use : quint8 {
    nothing,     // fn does nothing else
    inputSource, // fn switches the input source
    emoji,       // fn opens the emoji picker
    dictation,   // fn starts the system's own dictation
};

// The system's use of fn, read on each call: always `nothing` on Linux.
Use use();

} // namespace GlobeKey
} // namespace ravlo
