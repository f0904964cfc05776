#pragma once

#include <QString>
#include <QtGlobal>

#include <utility>

namespace ravlo {

// One keystroke of the user in another application, as the correction tracker reads it.
struct UserKeystroke {
    enum class Kind : quint8 {
        character, // printable text typed; `text` holds it
        command,   // a Super shortcut; `text` holds its characters in lower case, or "delete"
        backspace, // the Delete (backspace) key
        returnKey, // Return or keypad Enter
        caretMove, // anything that may move the caret or change the text in untracked ways
    };

    Kind kind = Kind::caretMove;
    QString text; // empty for backspace, returnKey and caretMove

    static UserKeystroke character(QString text) { return {Kind::character, std::move(text)}; }
    static UserKeystroke command(QString text) { return {Kind::command, std::move(text)}; }
    static UserKeystroke backspace() { return {Kind::backspace, {}}; }
    static UserKeystroke returnKey() { return {Kind::returnKey, {}}; }
    static UserKeystroke caretMove() { return {Kind::caretMove, {}}; }

    friend bool operator==(const UserKeystroke &, const UserKeystroke &) = default;
};

} // namespace ravlo
