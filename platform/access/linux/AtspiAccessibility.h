#pragma once

#include "../Accessibility.h"

#include <memory>

namespace ravlo {

class AtspiThread;
class AtspiSession;

// The accessibility layer over AT-SPI 2 (libatspi). All bus calls of the process run on one
// thread of their own, shared by every instance; a caller waits for its call at most 1 s to
// start (other callers' calls go first) and then for the call itself, whose every answer is
// bounded by the element's timeout.
//
// Text offsets are what the element's program counts: Qt programs count UTF-16 units, the
// others code points. "Trusted" means the accessibility bus is reachable and its registry
// answers.
class AtspiAccessibility final : public Accessibility {
    Q_OBJECT
public:
    explicit AtspiAccessibility(QObject *parent = nullptr);
    ~AtspiAccessibility() override;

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

    // The thread and session every instance shares (made on first use, for the process).
    struct Shared;

private:
    // Runs `work(session)` on the accessibility thread; `failed` when it could not start.
    template <typename T, typename Work> T onThread(T failed, Work &&work);

    std::shared_ptr<Shared> shared_;
};

} // namespace ravlo
