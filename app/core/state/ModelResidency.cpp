/*
 * Gives back the memory of the recognizer, preview and engine models on request, under memory
 * pressure or after idleness. The explicit releases go through releaseAppModel(), which acts at
 * once or, during a busy dictation, sets a flag that followState() redeems later. The two idle
 * checks stand apart: they do nothing while busy and leave that flag alone. Engine requests are
 * asynchronous and chained with continueOn(), so the steps that depend on an answer sit in its
 * callback.
 */
#include "ModelResidency.h"

#include "AppState.h"
#include "base/Log.h"
#include "engine/models/GraniteCore.h"
#include "engine/models/LumoPreview.h"
#include "engine/protocol/EngineRequests.h"
#include "engine/protocol/EngineStatus.h"

#include "tasks/Tasks.h"

#include <QPointer>

#include <utility>

namespace ravlo {

namespace {
const QString kReleaseModel = QStringLiteral("release_model");
const QString kPrecision = QStringLiteral("precision");
const QString kSelection = QStringLiteral("selection");
const QString kAutomatic = QStringLiteral("auto");

// The reply's "selection" when it is a text.
std::optional<QString> selectionOf(const JSONValue::Object &reply)
{
    // A missing key gives no value, just as a selection that is not text does, so callers have one
    // case to test.
    const auto selection = reply.find(kSelection);
    return selection == reply.end() ? std::nullopt : selection->second.toString();
}
} // namespace

ModelResidency::ModelResidency(AppState &state) : state_(state)
{}

bool ModelResidency::busy() const
{
    return state_.strellState().isBusy();
}

void ModelResidency::memoryPressure()
{
    // While busy this call only marks the release for later; the preview and the engine's model
    // stay loaded because the dictation may still need them.
    if (busy()) {
        releaseAppModel();
        return;
    }
    qCInfo(Log::app) << "memory pressure: releasing both models";
    state_.lumo().unload();
    releaseAppModel();
    // Asked without waiting: the engine's answer changes nothing here.
    continueOn(state_.requests().request(kReleaseModel, {}), &state_, [](const auto &) {});
}

void ModelResidency::releaseModel(std::function<void()> done)
{
    // The preview goes whatever the dictation does; during a dictation its host may be in the
    // middle of a model run, which its unload waits for off the GUI thread.
    LumoPreview &lumo = state_.lumo();
    // Unloading can block, so it runs on a worker pool; the remaining steps touch the state object
    // and wait for the continuation.
    continueOn(detached(Pool::work,
                        [&lumo] {
                            lumo.unload();
                            return true;
                        }),
               &state_, [this, done = std::move(done)](bool) mutable {
                   // Busy is checked again inside this call, so a dictation that began during the
                   // unload still defers the release.
                   releaseAppModel();
                   continueOn(state_.requests().request(kReleaseModel, {}), &state_,
                              [this, done = std::move(done)](const auto &) mutable {
                                  // The reply is ignored, so a failed request still leads to the
                                  // refresh, the event and the callback.
                                  state_.refreshStatus([this, done = std::move(done)] {
                                      state_.telemetry().capture(QStringLiteral("engine_unloaded"), {});
                                      if (done)
                                          done();
                                  });
                              });
               });
}

void ModelResidency::releaseAppModel()
{
    // The model may be in use by the dictation, so only the wish is recorded; asking several times
    // still leads to one release.
    if (busy()) {
        releaseWhenDone_ = true;
        qCInfo(Log::app) << "speech model release deferred until the dictation ends";
        return;
    }
    // Cleared before the release, so that a later state change does not release a model loaded
    // since.
    releaseWhenDone_ = false;
    state_.granite().release();
    state_.setAppModelResident(false);
}

void ModelResidency::releaseAppModelIfIdle()
{
    if (busy())
        return;
    GraniteCore &granite = state_.granite();
    if (!granite.isLoaded())
        return;
    // Without a status the power source is unknown, and the plugged-in limit applies.
    const std::optional<EngineStatus> status = state_.status();
    const Settings &settings = state_.settings();
    const int limitS =
        status && status->lifecycle.onBattery ? settings.idleSecondsOnBattery : settings.idleSecondsPluggedIn;
    const double idleS = Clock::seconds(state_.clock().now() - granite.lastUsed());
    // The limit itself still counts as in use: with a limit of 300, 300 s idle keeps the model and
    // 300.5 s releases it.
    if (idleS <= limitS)
        return;
    granite.release();
    state_.setAppModelResident(false);
    qCInfo(Log::app).noquote() << QStringLiteral("speech model unloaded after %1 s idle").arg(limitS);
}

void ModelResidency::releasePreviewIfIdle()
{
    const std::optional<EngineStatus> status = state_.status();
    // With no status nothing is known of the engine's model, so the preview stays.
    if (!status || status->lifecycle.resident || busy())
        return;
    LumoPreview &lumo = state_.lumo();
    if (!lumo.isLoaded())
        return;
    lumo.unload();
    qCInfo(Log::app) << "preview model unloaded with the engine's";
}

void ModelResidency::followState(const StrellState &state)
{
    // Busy must have ended before this call, or releaseAppModel() would defer once more.
    if (!state.isBusy() && releaseWhenDone_)
        releaseAppModel();
}

// A first request that fails, or a selection that is absent, not a text or "auto", ends it.
void ModelResidency::returnToAutomaticPrecision(std::function<void()> done)
{
    // Two steps: ask with no parameters to read the current selection, then send "auto" only if
    // something else is pinned.
    continueOn(state_.requests().request(kPrecision, {}), &state_,
               [this, done = std::move(done)](const EngineRequests::Reply<JSONValue::Object> &reply) mutable {
                   const std::optional<QString> pinned = reply ? selectionOf(reply.value()) : std::nullopt;
                   // A failed reply has already become an empty value here, so failure and
                   // "nothing pinned" both finish without a second request.
                   if (!pinned || *pinned == kAutomatic) {
                       if (done)
                           done();
                       return;
                   }
                   qCInfo(Log::app).noquote()
                       << QStringLiteral("precision was pinned to %1; returning to automatic").arg(*pinned);
                   continueOn(state_.requests().request(kPrecision, {{kSelection, kAutomatic}}), &state_,
                              [done = std::move(done)](const auto &) {
                                  if (done)
                                      done();
                              });
               });
}

} // namespace ravlo
