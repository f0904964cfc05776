/*
 * Decodes the engine's status reply into a tree of records and decides whether a newer reply
 * differs enough to show. EngineStatus::read takes the top-level keys, and optionalRecord passes a
 * nested object to that record's own read through a child reader that reports into the same error.
 * The reads do not stop at an error but carry on with defaults, so the caller has to ask the
 * reader whether it failed before using the result. looksTheSame works on a copy of the old
 * status, levels out the fields that drift and leaves the rest to the defaulted equality.
 */
#include "EngineStatus.h"

#include "JsonReader.h"

#include <cmath>

namespace ravlo {
namespace {

// Memory figures closer than this (in GB) count as unchanged.
constexpr double memoryNoiseGb = 0.05;

// Overwrites `old` with the current figure when the two are close, so that the exact comparison
// afterwards passes: 4.00 beside 4.03 becomes 4.03, while 4.00 beside 4.10 stays and counts as a
// change.
void ignoreSmallChange(double &old, double current)
{
    if (std::abs(old - current) < memoryNoiseGb)
        old = current;
}

} // namespace

EngineDetail EngineDetail::read(JsonReader &reader)
{
    EngineDetail detail;
    // The fresh record already holds its defaults, so value_or(detail.loaded) gives back the
    // header's initialiser and each default is written in one place only.
    detail.loaded = reader.optionalBool("loaded").value_or(detail.loaded);
    detail.precision = reader.optionalString("precision").value_or(detail.precision);
    // Without value_or, an absent adapter stays distinct from an empty string.
    detail.adapter = reader.optionalString("adapter");
    detail.adapterDetail = reader.optionalString("adapter_detail");
    detail.loadTimeS = reader.optionalNumber("load_time_s").value_or(detail.loadTimeS);
    detail.peakMemoryGb = reader.optionalNumber("peak_memory_gb").value_or(detail.peakMemoryGb);
    detail.activeMemoryGb = reader.optionalNumber("active_memory_gb").value_or(detail.activeMemoryGb);
    return detail;
}

JobStatus JobStatus::read(JsonReader &reader)
{
    JobStatus job;
    job.kind = reader.optionalString("kind");
    job.state = reader.optionalString("state").value_or(job.state);
    job.message = reader.optionalString("message").value_or(job.message);
    job.started = reader.optionalNumber("started").value_or(job.started);
    return job;
}

CorpusStats CorpusStats::read(JsonReader &reader)
{
    CorpusStats corpus;
    corpus.utterances = reader.optionalInteger("utterances").value_or(corpus.utterances);
    corpus.minutes = reader.optionalNumber("minutes").value_or(corpus.minutes);
    corpus.edited = reader.optionalInteger("edited").value_or(corpus.edited);
    corpus.labelledPairs = reader.optionalInteger("labelled_pairs").value_or(corpus.labelledPairs);
    corpus.pendingLabelling = reader.optionalInteger("pending_labelling").value_or(corpus.pendingLabelling);
    return corpus;
}

LifecycleStatus LifecycleStatus::read(JsonReader &reader)
{
    LifecycleStatus lifecycle;
    lifecycle.resident = reader.optionalBool("resident").value_or(lifecycle.resident);
    lifecycle.loads = reader.optionalInteger("loads").value_or(lifecycle.loads);
    lifecycle.unloads = reader.optionalInteger("unloads").value_or(lifecycle.unloads);
    lifecycle.lastLoadSeconds = reader.optionalNumber("last_load_seconds").value_or(lifecycle.lastLoadSeconds);
    lifecycle.idleSeconds = reader.optionalNumber("idle_seconds").value_or(lifecycle.idleSeconds);
    lifecycle.unloadsInSeconds = reader.optionalNumber("unloads_in_seconds");
    lifecycle.onBattery = reader.optionalBool("on_battery").value_or(lifecycle.onBattery);
    return lifecycle;
}

QString LifecycleStatus::summary() const
{
    if (!resident)
        return QStringLiteral("Model unloaded, it reloads when you speak");
    // An absent, zero or negative countdown falls through to the plain text. The minutes are cut,
    // not rounded: 150 seconds reads as 2 min.
    if (unloadsInSeconds && *unloadsInSeconds > 0) {
        // Formatted from the truncated double, so a huge figure cannot overflow an integer.
        const QString minutes = QString::number(std::trunc(*unloadsInSeconds / 60), 'f', 0);
        return QStringLiteral("Model ready, unloads after %1 min idle").arg(minutes);
    }
    return QStringLiteral("Model ready");
}

EngineStatus EngineStatus::read(JsonReader &reader)
{
    EngineStatus status;
    status.ready = reader.optionalBool("ready").value_or(status.ready);
    status.loadError = reader.optionalString("load_error");
    status.uptimeS = reader.optionalNumber("uptime_s").value_or(status.uptimeS);
    // An absent part becomes a default record, while a wrong type inside a present part still
    // fails the whole reply.
    status.engine = reader.optionalRecord<EngineDetail>("engine").value_or(EngineDetail{});
    status.job = reader.optionalRecord<JobStatus>("job").value_or(JobStatus{});
    status.corpus = reader.optionalRecord<CorpusStats>("corpus").value_or(CorpusStats{});
    status.lifecycle = reader.optionalRecord<LifecycleStatus>("lifecycle").value_or(LifecycleStatus{});
    return status;
}

bool EngineStatus::looksTheSame(const std::optional<EngineStatus> &old) const
{
    if (!old)
        return false;
    EngineStatus copy = *old;
    copy.uptimeS = uptimeS;
    copy.lifecycle.idleSeconds = lifecycle.idleSeconds;
    // The text has whole minutes only, so 290 and 250 seconds both read as 4 min and the countdown
    // is levelled. From 250 to 230 the text drops to 3 min, the countdowns stay different and the
    // result is false.
    if (copy.lifecycle.summary() == lifecycle.summary())
        copy.lifecycle.unloadsInSeconds = lifecycle.unloadsInSeconds;
    ignoreSmallChange(copy.engine.activeMemoryGb, engine.activeMemoryGb);
    ignoreSmallChange(copy.engine.peakMemoryGb, engine.peakMemoryGb);
    return copy == *this;
}

} // namespace ravlo
