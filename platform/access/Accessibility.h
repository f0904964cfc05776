#pragma once

#include "AccessError.h"
#include "AccessTypes.h"
#include "AccessibleElement.h"

#include <QObject>
#include <QRect>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace ravlo {

// Other applications' user interfaces, as the accessibility bus (AT-SPI 2) shows them: the
// focused application and window, the element with the keyboard focus, and that element's
// text, read and changed in place.
//
// Every call is synchronous and bounded: it waits at most the element's timeout (250 ms by
// default, AccessibleElement::Token::setTimeout) for each answer it needs, and fails with
// AccessError::cannotComplete when an answer does not come. A call that fails hands back a
// Problem whose code is an AccessError number. Safe from any thread: the calls of all threads
// are served one at a time.
//
// A secure (password) field is never read and never written: every text call on one fails with
// AccessError::secureField. "Characters" are user-perceived characters (grapheme clusters);
// texts handed back never begin or end inside one.
class Accessibility : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Names of the requests that ask an application to show its text (exposeText).
    static constexpr char kManualAccessibility[] = "AXManualAccessibility";
    static constexpr char kEnhancedUserInterface[] = "AXEnhancedUserInterface";

    // Whether the accessibility bus is there and answers: the application may read and change
    // other applications' fields.
    virtual bool isTrusted() = 0;

    // The application holding the active window, when one is registered on the bus.
    virtual std::optional<FocusedApplication> focusedApplication() = 0;
    // The title of the active window of the application `pid`; none when it has no active
    // window or the window has no title.
    virtual std::optional<QString> windowTitle(qint64 pid) = 0;
    // The element of the application `pid` that has the keyboard focus; a null handle when
    // none has it or the application is not on the bus.
    virtual AccessibleElement focusedElement(qint64 pid) = 0;

    virtual Outcome<ElementDescription> describe(const AccessibleElement &element) = 0;
    // The element's parent; a null handle at the top (the application) or when unreadable.
    virtual AccessibleElement parent(const AccessibleElement &element) = 0;

    // Reads the caret, the selection and at most `maxBefore` characters before the caret and
    // `maxAfter` after the selection's end (0 reads none). Fails with attributeUnsupported
    // when the element shows no text.
    virtual Outcome<CaretText> textAroundCaret(const AccessibleElement &element, int maxBefore, int maxAfter) = 0;
    // Reads the element's whole text, its caret and its selection. Fails with
    // attributeUnsupported when the element shows no text, and with failure when the text is
    // longer than `maxOffsets` of the element's offsets (it is then not read at all).
    virtual Outcome<FieldText> wholeText(const AccessibleElement &element, qint64 maxOffsets) = 0;
    // The bounds of the element's caret in global screen coordinates (origin at the top left of
    // the desktop, y growing downward): the extents of the character at the caret. At the end of
    // the text, where no character follows the caret, it is the right edge of the character
    // before it (a rectangle of width 0). Fails with attributeUnsupported when the element
    // shows no text, with secureField for a password field, and with failure when it shows no
    // caret or its application gives no extents.
    virtual Outcome<QRect> caretBounds(const AccessibleElement &element) = 0;
    // How many of the element's offsets `text` spans.
    virtual qint64 offsetLength(const AccessibleElement &element, const QString &text) = 0;

    // Replaces the selection (or inserts at the caret when nothing is selected) with `text`,
    // and puts the caret just after it.
    virtual Outcome<> insertAtCaret(const AccessibleElement &element, const QString &text) = 0;
    // Deletes the text from `start` up to `end` (element offsets) and puts the caret at `start`.
    virtual Outcome<> deleteText(const AccessibleElement &element, qint64 start, qint64 end) = 0;
    // Replaces the element's whole text with `text`.
    virtual Outcome<> setText(const AccessibleElement &element, const QString &text) = 0;

    // Asks the application `pid` to show its text to the accessibility bus by the request
    // `name` (kManualAccessibility, kEnhancedUserInterface). Done when the application
    // accepted; fails with attributeUnsupported for a request this desktop cannot make, with
    // cannotComplete when the application did not answer in time.
    virtual Outcome<> exposeText(qint64 pid, const QString &name) = 0;
};

// The accessibility backend of this process: AT-SPI 2, or the scripted fake when
// RAVLO_ACCESS_BACKEND=fake.
std::unique_ptr<Accessibility> createAccessibility(QObject *parent = nullptr);

} // namespace ravlo
