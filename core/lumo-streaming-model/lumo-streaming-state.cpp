#include "lumo-streaming-state.h"

#include <algorithm>

void LumoStreamingState::reset(const LumoStreamingConfig &config)
{
    // A loaded configuration has positive channel counts; a record that was never loaded may hold
    // anything, and must not turn into a huge allocation here.
    const auto channels = [](int32_t count) { return static_cast<size_t>(std::max<int32_t>(count, 0)) * 4; };
    sample_buffer.assign(kSampleBufferSize, 0.0f);
    sample_len = 0;
    conv1_buffer.assign(channels(config.d_model_frontend), 0.0f);
    conv2_buffer.assign(channels(config.c1), 0.0f);
    frame_count = 0;
    features.clear();
    total_features = 0;
    encoder_frames_emitted = 0;
    pos_offset = 0;
    memory.clear();
    memory_len = 0;
    k_self.clear();
    v_self.clear();
    self_len = 0;
    k_cross.clear();
    v_cross.clear();
    cross_len = 0;
    cross_kv_valid = false;
}
