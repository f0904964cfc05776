#pragma once

// What the recognizer's tests compare with: the model maker's tone model (two pure tones decode
// to "hello" and "world") and its random tiny model with audio it decodes to different words by
// its pitch, and the final text the library itself gives for audio fed the way the host and the
// command-line mode feed it.

#include "engine/models/GraniteCore.h"

#include "ModelMaker.h"
#include "rv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QString>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace ravlo::testing {

// Writes the random tiny model (the model maker's default geometry) into `folder`.
inline void writeRandomModel(const QString &folder)
{
    const rv_models::Geometry geometry;
    rv_models::write_model_folder(folder.toStdString(), rv_models::random_model(geometry),
                                  rv_models::random_vocabulary(geometry.vocabulary));
}

// Writes the tone model into `folder`.
inline void writeToneModel(const QString &folder)
{
    rv_models::write_model_folder(folder.toStdString(), rv_models::tone_model(), rv_models::tone_vocabulary());
}

// Tone `first` for 0.6 s, a 0.4 s pause, tone `second` for 0.6 s, then a second of silence: the
// tone model hears "hello world" for tones 0 and 1, "world hello" for 1 and 0.
inline std::vector<float> tones(int first, int second)
{
    return rv_models::tone_audio({{first, 0.6}, {rv_models::no_tone, 0.4}, {second, 0.6}, {rv_models::no_tone, 1.0}});
}

// `count` samples of two sines; the random model hears other words at another `pitch`.
inline std::vector<float> voice(std::size_t count, float pitch = 0.05f)
{
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = 0.3f * std::sin(pitch * float(i)) + 0.1f * std::sin(0.31f * float(i));
    return samples;
}

// The library's final text for `samples` pushed in `chunk`-sample steps, each followed by an
// update, then a finish.
inline std::string libraryText(const QString &folder, const std::vector<float> &samples, std::size_t chunk = 2400)
{
    RvEngine *engine = rv_engine_load(QFile::encodeName(folder).constData());
    EXPECT_NE(engine, nullptr) << rv_last_error();
    RvStream *stream = rv_stream_begin(engine, GraniteCore::kStabilitySeconds);
    for (std::size_t at = 0; at < samples.size(); at += chunk) {
        rv_stream_push(stream, samples.data() + at, std::min(chunk, samples.size() - at));
        EXPECT_GE(rv_stream_update(stream, nullptr, nullptr), 0) << rv_last_error();
    }
    const char *text = nullptr;
    EXPECT_EQ(rv_stream_finish(stream, &text), 1) << rv_last_error();
    std::string answer = text ? text : "";
    rv_stream_free(stream);
    rv_engine_free(engine);
    return answer;
}

} // namespace ravlo::testing
