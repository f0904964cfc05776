#pragma once

namespace ravlo {

// The command-line transcription mode, the smoke test of builds that carry the in-process
// model:
//     ravlo --rv-transcribe FILE...
// loads the recognizer (its model folder found by the usual search), transcribes each 16 kHz
// audio file (its first channel) in one stream fed in chunks of 0.15 s, and prints each final
// transcript on a line of its own on standard output. The first error ends the run with one
// line "rv-transcribe: <description>" on standard error and exit status 1; otherwise the status
// is 0. Every argument after the option is a file path, whatever it looks like.
//
// Runs on the calling thread before the application object exists: no event loop, no state.
namespace GraniteSmokeTest {

// Returns at once when no argument is "--rv-transcribe"; otherwise runs the mode and ends the
// process with its exit status. The first thing main() does.
void runIfAsked(int argc, char **argv);

} // namespace GraniteSmokeTest
} // namespace ravlo
