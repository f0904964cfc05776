#pragma once

#include <nlohmann/json.hpp>

namespace ravlo::helper {

class Dispatcher;
class Params;
struct EngineServices;

// The two requests of a dictation in progress, which only shape what the user sees while
// speaking (nothing is stored):
//
// "preview" (the panel above the HUD): the live transcript with terms, commands and tidying,
// and how many characters of it stayed the same since the previous preview ("settled"). A
// command carried out within the transcript answers the result with "consumed" (commit it and
// start the stream over); "RV -n" that reaches into the committed panel answers "trim" (the
// characters to take off the panel's end); "RV clear" with nothing before it answers
// "cleared".
//
// "live" (live typing): the committed recogniser text with terms, commands and tidying, and the
// number of Unicode scalars that may be typed ("settled"): everything once "complete", else the
// part no further word can change.
class LiveOps {
public:
    static void registerInto(Dispatcher &dispatcher, EngineServices &services);

    static nlohmann::json preview(EngineServices &services, const Params &params);
    static nlohmann::json live(EngineServices &services, const Params &params);
};

} // namespace ravlo::helper
