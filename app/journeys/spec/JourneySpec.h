#pragma once

#include "outcome/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <vector>

namespace ravlo {
class JsonReader;
}

namespace ravlo::journeys {

// The journey file, decoded: which target to launch, where its log, its command file and the
// report are, and the steps. Plain values, copied freely and never changed after decoding.
// Durations are seconds as the file gives them (any JSON number, fractions too); the pauses they
// stand for come from millisecondsOf(). Every optional field is none when the file leaves the
// key out or gives it as null.

// A correction the target is told to make in its text.
struct Correction {
    QString from; // the text as the target has it
    QString to;   // the text it should become

    static Correction read(JsonReader &reader);
    friend bool operator==(const Correction &, const Correction &) = default;
};

// One synthetic key event of a step's "keys".
struct KeyEvent {
    QString key;                     // a modifier key name ("fn", "lcmd"...) or a key name ("escape", "a"...)
    bool down = false;               // true: the key goes down; false: it comes up
    std::optional<QStringList> mods; // modifier words held with a key that is not a modifier
    std::optional<double> after;     // seconds to wait before the event; only more than zero waits

    static KeyEvent read(JsonReader &reader);
    friend bool operator==(const KeyEvent &, const KeyEvent &) = default;
};

// One step. Any combination of fields; an empty step does nothing.
struct Step {
    std::optional<QString> note;
    std::optional<QString> dictate; // path of an audio file to dictate
    std::optional<double> tail;     // seconds of silence after the audio (with dictate; the runner's default 2.0)
    std::optional<double> wait;     // seconds
    std::optional<Correction> correct;
    std::optional<QString> press; // only "return" has an effect
    std::optional<QString> snapshot;
    std::optional<QString> trigger; // a trigger name, as triggerNamed() reads it
    std::optional<QString> via;     // with dictate: "key" drives the dictation by the trigger keys
    std::optional<std::vector<KeyEvent>> keys;
    std::optional<QString> probe;
    std::optional<bool> free;
    std::optional<double> freeDuring; // seconds (with dictate)
    std::optional<double> idle;       // seconds
    std::optional<QString> memory;
    std::optional<QStringList> panes;

    static Step read(JsonReader &reader);
    friend bool operator==(const Step &, const Step &) = default;
};

// The whole journey file.
struct Spec {
    QString target;      // path of the target application
    QString padLog;      // the target's log file, given to it as PAD_LOG
    QString padCommands; // the target's command file, given to it as PAD_COMMANDS
    QString report;      // where the report is written
    std::vector<Step> steps;
    std::optional<QStringList> targetArgs;
    std::optional<bool> webTitle;

    static Spec read(JsonReader &reader);
    friend bool operator==(const Spec &, const Spec &) = default;
};

// Decodes the bytes of a journey file, strictly: the bytes must be one JSON object; every
// required key must be there and not null; a key that is present and not null must have its
// type, optional keys included, and so must every element of an array; keys the format does not
// name are ignored. Each record reads its keys in the order of its fields above, and the first
// problem found is the one described. Once every key has its type, every duration (tail, wait,
// a key event's after, freeDuring, idle) must have a millisecondsOf(), checked in that order.
//
// The error is a readable text that names the key by its path from the top of the file, e.g.
//   the key "webTitle" must be a Boolean, found the number 1
//   the required key "steps[0].keys[1].down" is missing
//   the key "steps[2].tail" must be a duration whose milliseconds fit 64 bits, found the number 1e+300
// or says what is wrong with the bytes as a whole ("the journey file is not a JSON object",
// "the journey file is not valid JSON (illegal number at offset 12)"; the JSON reader refuses
// numbers beyond the range of a 64-bit floating-point value, such as 1e400, there).
Result<Spec, QString> decodeSpec(const QByteArray &bytes);

// The whole milliseconds of a duration of `seconds`: seconds × 1000, truncated toward zero, so
// 0.0004 s is 0 ms and -0.0015 s is -1 ms. None when the value is not finite or the count does
// not fit a signed 64-bit integer; decodeSpec() refuses such a file, so for a decoded spec's
// durations there always is one.
std::optional<std::chrono::milliseconds> millisecondsOf(double seconds);

} // namespace ravlo::journeys
