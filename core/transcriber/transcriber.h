#pragma once

// The streaming transcriber behind one handle of the C interface: its options and its models.
// Building it loads the models; a failure raises a std::runtime_error whose text is the message,
// and nothing of the object remains.
//
// Thread safety: construction and destruction happen on one thread, with no other call on the
// object in flight (the C interface's handle table guarantees it).

#include "transcriber-options.h"

#include <memory>
#include <string>

class LumoStreamingModel;
struct LumoStreamingState;

class Transcriber {
public:
    // Copies `options` and loads the models they name. Word timings follow speaker
    // identification.
    explicit Transcriber(const TranscriberOptions &options);
    ~Transcriber();

    Transcriber(const Transcriber &) = delete;
    Transcriber &operator=(const Transcriber &) = delete;

    const TranscriberOptions &options() const { return options_; }
    // The streaming model; null for the architectures that do not stream and for no model.
    LumoStreamingModel *streaming_model() const { return streaming_model_.get(); }
    const LumoStreamingState &streaming_state() const { return *streaming_state_; }

private:
    // Loads the models of the folder `path` for the architecture `model_arch`.
    void load_from_files(const char *path, uint32_t model_arch);

    TranscriberOptions options_;
    std::unique_ptr<LumoStreamingModel> streaming_model_;
    std::unique_ptr<LumoStreamingState> streaming_state_;
};
