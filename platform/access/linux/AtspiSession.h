#pragma once

#include "../AccessError.h"
#include "../AccessTypes.h"
#include "../AccessibleElement.h"
#include "AtspiElementToken.h"

#include <QHash>
#include <QRect>
#include <QString>

#include <chrono>
#include <map>
#include <memory>
#include <optional>

struct _AtspiAccessible;
struct _GMainContext;

namespace ravlo {

class AtspiThread;

// The accessibility bus as seen from its own thread: every function here runs on the
// AtspiThread and makes the bus calls of one operation of Accessibility (see there for the
// contracts). Each call waits at most its element's timeout; an operation stops at the first
// call that times out and reports AccessError::cannotComplete.
class AtspiSession {
public:
    explicit AtspiSession(std::weak_ptr<AtspiThread> thread);
    ~AtspiSession();

    AtspiSession(const AtspiSession &) = delete;
    AtspiSession &operator=(const AtspiSession &) = delete;

    bool isTrusted();
    std::optional<FocusedApplication> focusedApplication();
    std::optional<QString> windowTitle(qint64 pid);
    AccessibleElement focusedElement(qint64 pid);
    Outcome<ElementDescription> describe(const AtspiElementToken &element);
    AccessibleElement parent(const AtspiElementToken &element);
    Outcome<CaretText> textAroundCaret(const AtspiElementToken &element, int maxBefore, int maxAfter);
    Outcome<FieldText> wholeText(const AtspiElementToken &element, qint64 maxOffsets);
    Outcome<QRect> caretBounds(const AtspiElementToken &element);
    int insertAtCaret(const AtspiElementToken &element, const QString &text);
    int deleteText(const AtspiElementToken &element, qint64 start, qint64 end);
    int setText(const AtspiElementToken &element, const QString &text);
    int exposeText(qint64 pid, const QString &name);

private:
    struct Selection {
        qint64 start = -1; // -1: no caret
        qint64 end = -1;
    };

    // Connects to the bus on first use (and again after a failed attempt).
    bool connect();
    // The application registered with `pid` (a new reference), or null.
    _AtspiAccessible *application(qint64 pid, int *error = nullptr);
    // The focused element below `root` (a new reference), or null.
    _AtspiAccessible *searchFocused(_AtspiAccessible *root, int *error);
    bool stillFocused(const AccessibleElement &element);
    AccessibleElement wrap(_AtspiAccessible *object);
    bool countsUtf16(_AtspiAccessible *object);
    // The caret or selection of `element`'s text. An error number when unreadable.
    int readSelection(const AtspiElementToken &element, Selection &selection);
    // The error number that forbids reading `element`'s text (no bus, a password field, no
    // text), or none.
    int readRefusal(const AtspiElementToken &element);
    // The error number that forbids changing `element`'s text, or none.
    int editRefusal(const AtspiElementToken &element);
    bool isSecure(_AtspiAccessible *object, std::chrono::milliseconds timeout, int *error);

    const std::weak_ptr<AtspiThread> thread_;
    bool connected_ = false;
    _GMainContext *context_ = nullptr;
    QHash<QString, bool> utf16Toolkits_;              // by bus name
    std::map<qint64, AccessibleElement> lastFocused_; // by pid
};

} // namespace ravlo
