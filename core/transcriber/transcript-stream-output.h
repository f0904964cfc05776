#pragma once

// The transcript lines of one stream and the C records built from them.
//
// A stream keeps one TranscriberLine per speech segment, by line id, in the order the lines were
// made (line_ids; entry i belongs to segment i of the stream's detector). The C transcript
// (transcript, with its transcript_line_t records) is rebuilt from the lines by
// update_transcript_from_lines; the records point into the stored lines (their texts and audio),
// so they stay valid until the lines change: the next transcription pass, start or free of the
// stream.
//
// Threads: output_mutex guards everything. add_or_update_line expects its caller to hold it; the
// other operations take it themselves. The records are read by the caller without a lock after
// the transcribe call returned.

#include "lumo.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// One speaker's stretch of a line (speaker identification only; always empty here).
struct SpeakerTurn {
    float start_time = 0.0f;
    float duration = 0.0f;
    uint64_t speaker_id = 0;
    uint32_t speaker_index = 0;
};

// One timed word of a line (word timings only; always empty here).
struct TranscriberWord {
    std::string text;
    float start = 0.0f;
    float end = 0.0f;
    float confidence = 0.0f;
};

// One line of a stream: the text of one segment and what changed in the last call. Copies are
// deep (std::string and vectors).
struct TranscriberLine {
    std::optional<std::string> text; // none until the segment was transcribed
    std::vector<float> audio_data;   // the segment's 16 kHz samples when lines keep audio
    float start_time = 0.0f;         // seconds from the last start of the stream
    float duration = 0.0f;           // seconds
    uint8_t is_complete = 0;
    uint8_t just_updated = 0;
    uint8_t is_new = 0;
    uint8_t has_text_changed = 0;
    uint8_t have_speakers_changed = 0;
    uint64_t id = 0;
    int32_t last_transcription_latency_ms = 0;
    std::vector<SpeakerTurn> speaker_spans;
    std::vector<TranscriberWord> words;

    // "TranscriberLine(start_time=1.500000, text='hi', duration=..., ..., speaker_spans=[...])".
    std::string to_string() const;
};

class TranscriptStreamOutput {
public:
    TranscriptStreamOutput() = default;
    TranscriptStreamOutput(const TranscriptStreamOutput &) = delete;
    TranscriptStreamOutput &operator=(const TranscriptStreamOutput &) = delete;

    // Stores `line` under its id, replacing a stored one, with is_new (no line had the id) and
    // has_text_changed (the text appeared, went or differs) set. Caller holds output_mutex.
    void add_or_update_line(TranscriberLine line);
    // Clears just_updated, is_new, has_text_changed and have_speakers_changed of every line and
    // of every record in place; is_complete stays.
    void clear_update_flags();
    // Completes every open line (is_complete and just_updated set), then rebuilds the records.
    void mark_all_lines_as_complete();
    // Rebuilds line_records and transcript from the lines, in the order of line_ids. An id whose
    // line was never stored (its first transcription failed) gives no record.
    void update_transcript_from_lines();
    // Forgets every line and id and empties the transcript (a new start of the stream).
    void clear();

    std::mutex output_mutex;
    std::map<uint64_t, TranscriberLine> lines;
    std::vector<uint64_t> line_ids;
    std::vector<transcript_line_t> line_records;
    transcript_t transcript{nullptr, 0};

private:
    void rebuild_locked();
};

// Debug text of a transcript: "<count> lines\n" then "<start>s: <text>\n" per record (start with
// one decimal; "<null>" for a record without text).
std::string transcript_to_string(const transcript_t *transcript);
// Debug text of one record: "text: '...', audio_data_count: ..., start_time: 1.50s, ...".
std::string transcript_line_to_string(const transcript_line_t *line);
