#pragma once

#include "../Accessibility.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QStringList>
#include <QWaitCondition>

#include <map>

namespace ravlo {

// A scripted accessibility bus for tests. The test declares applications and elements (text
// fields with their text, caret and selection), says which one has the focus, and scripts
// failures and late answers; the code under test reads and edits the fields, and the test
// checks what they hold afterwards and which calls were made (calls()).
//
// Element texts are QStrings with the caret and selection in UTF-16 positions; offsets on the
// interface are converted as the real bus does, in UTF-16 units or, for an element whose
// application counts code points, in code points. Failures are those of the AT-SPI backend:
// an empty or foreign handle is an illegal argument, an element of a missing bus (not
// trusted) fails with apiDisabled. Safe from any thread.
class FakeAccessibility final : public Accessibility {
    Q_OBJECT
public:
    struct Element {
        QString role = QStringLiteral("text");
        bool hasText = true;
        bool editable = true;
        bool secure = false;
        bool focused = false;
        bool multiLine = false;
        bool singleLine = true;
        int parent = -1; // id of the parent element, -1 for none

        QString text;
        qsizetype caret = 0;         // UTF-16 position
        qsizetype selectionEnd = -1; // UTF-16 position; -1: nothing selected
        bool caretKnown = true;      // false: the element shows no caret
        bool reportsLines = true;    // answers whether the caret starts a line
        QList<qsizetype> wrapStarts; // UTF-16 positions where a wrapped line starts
        bool showsPlaceholder = false;
        bool countsCodePoints = false; // its application counts offsets in code points

        // Scripted answers. An error makes the call fail with it; `lands` says whether the
        // insertion still changes the text (a late answer: the field took the text but
        // answered too late).
        int describeError = 0;
        int textError = 0;
        int insertError = 0;
        bool insertLands = true;
        bool insertMovesCaret = true; // false: the caret stays where it was after the insertion
        bool insertIgnored = false;   // the insertion answers as done and changes nothing
        int deleteError = 0;
        bool deleteLands = false;     // with deleteError: the text is deleted all the same (a late answer)
        bool deleteMovesCaret = true; // false: the caret stays where it was (within the text) after a deletion
        int textErrorAfterDelete = 0; // reads after a deletion was asked fail with it
        // Reads after an insertion was asked fail with textErrorAfterInsert, the next
        // readsFailingAfterInsert of them (-1: every one), as a field that is slow to come back.
        int textErrorAfterInsert = 0;
        int readsFailingAfterInsert = -1;
        int setTextError = 0;
        // The caret's bounds on screen that caretBounds() answers (none: the application gives
        // no extents); boundsError makes it fail with that error instead.
        std::optional<QRect> caretBounds;
        int boundsError = 0;
    };

    using Accessibility::Accessibility;

    // --- scripting ---
    void setTrusted(bool trusted);
    // Registers the application `pid` with its name and active window title (none: no window).
    void addApplication(qint64 pid, QString name, std::optional<QString> windowTitle);
    // Makes `pid` the application of the active window (0: none).
    void setFocusedApplication(qint64 pid);
    // Returns the new element's id.
    int addElement(Element element);
    // Replaces element `id` as its program changed it (its text, caret, selection...); the
    // focus stays where setFocus put it.
    void changeElement(int id, Element element);
    // Gives element `id` (-1: none) the focus in application `pid`.
    void setFocus(qint64 pid, int id);
    // The answer exposeText gives for `name` to a registered application. Unless scripted, as
    // on this desktop: AccessError::none for kManualAccessibility, attributeUnsupported for
    // any other request.
    void setExposeAnswer(const QString &name, int error);
    // The handle of element `id`.
    AccessibleElement handle(int id);
    // From now on every call of the interface waits until releaseCalls() (at most 60 s), as
    // calls do on a bus whose application does not answer.
    void holdCalls();
    void releaseCalls();

    // --- inspection ---
    Element element(int id) const;
    // The timeout last set on element `id`'s handles, in milliseconds.
    int timeoutOf(const AccessibleElement &handle) const;
    // Every call the code under test made, in order, as "name args" lines, for example
    // "insert 3 hello", "delete 3 4-9", "expose 42 AXManualAccessibility", "caretBounds 3 150ms" (with
    // the handle's timeout).
    QStringList calls() const;
    void clearCalls();
    // How many calls of the interface were made on `thread`, and on any thread.
    int callsOn(const QThread *thread) const;
    int callCount() const;

    // --- Accessibility ---
    bool isTrusted() override;
    std::optional<FocusedApplication> focusedApplication() override;
    std::optional<QString> windowTitle(qint64 pid) override;
    AccessibleElement focusedElement(qint64 pid) override;
    Outcome<ElementDescription> describe(const AccessibleElement &element) override;
    AccessibleElement parent(const AccessibleElement &element) override;
    Outcome<CaretText> textAroundCaret(const AccessibleElement &element, int maxBefore, int maxAfter) override;
    Outcome<FieldText> wholeText(const AccessibleElement &element, qint64 maxOffsets) override;
    Outcome<QRect> caretBounds(const AccessibleElement &element) override;
    qint64 offsetLength(const AccessibleElement &element, const QString &text) override;
    Outcome<> insertAtCaret(const AccessibleElement &element, const QString &text) override;
    Outcome<> deleteText(const AccessibleElement &element, qint64 start, qint64 end) override;
    Outcome<> setText(const AccessibleElement &element, const QString &text) override;
    Outcome<> exposeText(qint64 pid, const QString &name) override;

private:
    struct Application {
        QString name;
        std::optional<QString> windowTitle;
        int focus = -1;
    };

    // Element id of a handle made by this fake; -1 for any other.
    int idOf(const AccessibleElement &element) const;
    Element *find(const AccessibleElement &element);
    // Why `element` cannot be used (an AccessError number; none when find() finds it).
    int lookupError(const AccessibleElement &element) const;
    // Why `e`'s text cannot be read (an AccessError number; none when it can), counting a read
    // failed after an insertion. `mutex_` is locked.
    int readRefusal(const Element &e, const AccessibleElement &element);
    // Where `e`'s selection starts and ends (UTF-16 positions; equal: the caret).
    static std::pair<qsizetype, qsizetype> selectionOf(const Element &e);
    static qint64 toOffset(const Element &e, qsizetype position);
    static qsizetype toPosition(const Element &e, qint64 offset);
    void record(QString call);
    // Counts a call of the interface on the calling thread and waits while calls are held.
    // `mutex_` is locked.
    void enter();

    mutable QMutex mutex_;
    bool trusted_ = true;
    std::map<qint64, Application> applications_;
    qint64 focusedApplication_ = 0;
    std::vector<Element> elements_;
    QHash<QString, int> exposeAnswers_;
    QStringList calls_;
    QSet<int> deletedFrom_; // elements a deletion was asked of
    // Elements an insertion was asked of that have reads to fail, and how many (-1: every one).
    QHash<int, int> failingReadsAfterInsert_;
    QHash<const QThread *, int> callsByThread_;
    bool held_ = false;
    QWaitCondition released_;
};

} // namespace ravlo
