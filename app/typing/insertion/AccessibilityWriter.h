#pragma once

#include "TextInjector.h"

#include "access/AccessTypes.h"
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
        bool written = false;      // the field shows the text, or answered the write as done
        bool answeredLate = false; // the field did not answer the write in time
        // Not written as far as can be told, but the text may be in the field: it answered the
        // write late, and then never answered a read, or read neither with the text nor as it
        // was. Nothing may follow such a write.
        bool mayHaveLanded = false;
    };

    AccessibilityWriter(Accessibility &accessibility, FrontApp &frontApp, AccessibilityUnlock &unlock);

    // The front application's focused field. `withWebContent`: also whether it lies in web
    // content (up to TextInjector::kMaxWebAncestors elements examined).
    Target examine(bool withWebContent) const;

    // Replaces the selection of the editable `target` with `text` (or inserts it at the caret),
    // and judges by the field's text whether it landed. The text around the caret is read before
    // the write and again after it: the field handles the requests of a connection in order, so
    // the read after a write that answered late shows what the write did. The text seen at the
    // insert position (the caret after it or still before it) is written; a field that reads as
    // it did before is not. A field that does not answer that read is asked again, one bounded
    // call at a time, up to TextInjector::kMaxConfirmingReads times. Never answered, or changed
    // otherwise (the user typed meanwhile): a write that answered late may have landed
    // (mayHaveLanded), one the field answered as done stands.
    Write insert(const Target &target, const QString &text) const;

    // Deletes up to `characters` whole characters before the caret of `target`, and reads the
    // field back to confirm it. None when the bus deleted nothing: no element, a selection, a
    // caret at the start, a refusal, or an answer too late after which the text before the
    // caret reads as it was. Otherwise the characters the bus was asked to delete, confirmed
    // when the caret is seen where the deleted span began.
    std::optional<TextInjector::Deletion> remove(const Target &target, qsizetype characters) const;

private:
    // The text around the caret, read with TextInjector::kLateAnswerTimeout once the field
    // answers: asked again after each read that timed out, at most kMaxConfirmingReads times.
    // None when it never answered or refused the read.
    std::optional<CaretText> readWhenAnswered(const AccessibleElement &element, int maxBefore, int maxAfter) const;
    bool inWebContent(const AccessibleElement &element, const QString &role) const;
    bool isChromium(const FrontApplication &front) const;

    Accessibility &accessibility_;
    FrontApp &frontApp_;
    AccessibilityUnlock &unlock_;
};

} // namespace ravlo
