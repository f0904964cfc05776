#pragma once

#include "../AccessibleElement.h"

#include <QString>

#include <memory>

struct _AtspiAccessible;

namespace ravlo {

class AtspiThread;

// One element of the accessibility bus: a reference to the bus library's object, used only on
// the accessibility thread, and its bus address for comparisons on any thread. The last copy
// of a handle releases the reference on the accessibility thread (or leaks it when that thread
// has ended, at the end of the process).
class AtspiElementToken final : public AccessibleElement::Token {
public:
    // Takes over one reference of `object`. Made on the accessibility thread.
    AtspiElementToken(_AtspiAccessible *object, std::weak_ptr<AtspiThread> thread, bool countsUtf16);
    ~AtspiElementToken() override;

    bool sameElement(const Token &other) const override;

    // Accessibility thread only.
    _AtspiAccessible *object() const { return object_; }
    // Whether the element's application counts text offsets in UTF-16 units (Qt programs);
    // the others count code points.
    bool countsUtf16() const { return countsUtf16_; }

private:
    _AtspiAccessible *object_;
    const std::weak_ptr<AtspiThread> thread_;
    const bool countsUtf16_;
    QString busName_;
    QString path_;
};

} // namespace ravlo
