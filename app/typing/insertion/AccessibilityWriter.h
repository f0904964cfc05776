#pragma once

#include "TextInjector.h"

#include "access/AccessibleElement.h"
#include "keys/PasteKeys.h"

#include <QString>

#include <optional>

namespace ravlo {

class Accessibility;
class AccessibilityUnlock;
class FrontApp;
struct FrontApplication;

// The text injector's work on the accessibility bus: what the front application and its focused
// field are, and typing and deleting through the bus. Every call blocks its thread on the bus,
// each answer bounded by the bus layer's timeouts (250 ms, or TextInjector::kLateAnswerTimeout
// where a late answer is worth waiting for), so the injector runs them on Pool::context, never
// on the GUI thread.
//
// The writer keeps no state of its own: safe from any thread, as its layers are. The layers and
// the unlock must outlive it and every call in flight.
class AccessibilityWriter {
public:
    // The focused field as the injector must know it before it types or deletes.
    struct Target {
        AccessibleElement element; // null: no bus, no front application, or no focused element
        bool editable = false;     // its text can be changed through the bus
        // A password field, or a field whose role could not be read although the bus answers
        // (it may be a password field): the bus writes nothing into it and deletes nothing.
        bool sensitive = false;
        bool terminal = false; // a terminal (by the front application, or by the field's role)
        // The keys that paste into it: the terminal's own (PasteKeys), Ctrl+V elsewhere.
        PasteChord pasteKeys = PasteChord::ctrlV;
        // In web content, or the front application is a Chromium browser or an Electron
        // application (examined only when asked for).
        bool webContent = false;
    };

    // What a write through the bus came to.
    struct Write {
        bool written = false;      // the field shows the text
        bool answeredLate = false; // the field did not answer the write in time
    };

    AccessibilityWriter(Accessibility &accessibility, FrontApp &frontApp, AccessibilityUnlock &unlock);

    // The front application's focused field. `withWebContent`: also whether it lies in web
    // content (up to TextInjector::kMaxWebAncestors elements examined).
    Target examine(bool withWebContent) const;

    // Replaces the selection of the editable `target` with `text` (or inserts it at the caret),
    // and judges by where the caret ended up whether it landed; a write that cannot be verified
    // counts as not written.
    Write insert(const Target &target, const QString &text) const;

    // Deletes up to `characters` whole characters before the caret of `target`, and reads the
    // field back to confirm it. None when the bus deleted nothing: no element, a selection, a
    // caret at the start, a refusal, or an answer too late after which the text before the
    // caret reads as it was. Otherwise the characters the bus was asked to delete, confirmed
    // when the caret is seen where the deleted span began.
    std::optional<TextInjector::Deletion> remove(const Target &target, qsizetype characters) const;

private:
    bool inWebContent(const AccessibleElement &element, const QString &role) const;
    bool isChromium(const FrontApplication &front) const;

    Accessibility &accessibility_;
    FrontApp &frontApp_;
    AccessibilityUnlock &unlock_;
};

} // namespace ravlo
