/*
 * Keeps a stream's lines in a map by id and projects them into flat C records whose pointers lead
 * back into the stored lines. A changed line is stored first and the records are rebuilt
 * afterwards; in between, an old record may point at text that was replaced. The debug text
 * functions read lines or records without locking.
 */
#include "transcript-stream-output.h"

#include <cstdio>

namespace {

// The callers pass float values, whose longest "%f" form is 47 characters with the sign, so 64
// bytes hold the result without truncation.
std::string format(const char *pattern, double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, pattern, value);
    return buffer;
}

} // namespace

std::string TranscriberLine::to_string() const
{
    std::string out = "TranscriberLine(start_time=" + format("%f", start_time);
    out += ", text='" + (text ? *text : std::string()) + "'";
    out += ", duration=" + format("%f", duration);
    // std::to_string promotes the one-byte flags to int, so they print as digits and not as raw
    // characters.
    out += ", is_complete=" + std::to_string(is_complete);
    out += ", just_updated=" + std::to_string(just_updated);
    out += ", is_new=" + std::to_string(is_new);
    out += ", has_text_changed=" + std::to_string(has_text_changed);
    out += ", have_speakers_changed=" + std::to_string(have_speakers_changed);
    out += ", id=" + std::to_string(id);
    out += ", last_transcription_latency_ms=" + std::to_string(last_transcription_latency_ms);
    out += ", speaker_spans=[";
    for (size_t i = 0; i < speaker_spans.size(); ++i) {
        const SpeakerTurn &turn = speaker_spans[i];
        if (i > 0)
            out += ", ";
        out += "(start_time=" + format("%f", turn.start_time) + ", duration=" + format("%f", turn.duration) +
               ", speaker_id=" + std::to_string(turn.speaker_id) +
               ", speaker_index=" + std::to_string(turn.speaker_index) + ")";
    }
    out += "])";
    return out;
}

// The caller must rebuild the records afterwards, since replacing a line can free the text and
// audio that they point at.
void TranscriptStreamOutput::add_or_update_line(TranscriberLine line)
{
    const auto stored = lines.find(line.id);
    if (stored == lines.end()) {
        line.is_new = 1;
        line.has_text_changed = line.text ? 1 : 0;
        lines.emplace(line.id, std::move(line));
        return;
    }
    TranscriberLine &old = stored->second;
    line.is_new = 0;
    // Compared before the old line is overwritten. When both sides agree on having a text,
    // line.text being set implies old.text is set, so the dereference is valid.
    line.has_text_changed = old.text.has_value() != line.text.has_value() || (line.text && *line.text != *old.text);
    // Speaker data survives a new transcription of the line: whatever spans and speaker flag the
    // incoming line carries are dropped for the stored ones.
    line.speaker_spans = std::move(old.speaker_spans);
    line.have_speakers_changed = old.have_speakers_changed;
    old = std::move(line);
}

void TranscriptStreamOutput::clear_update_flags()
{
    std::lock_guard<std::mutex> lock(output_mutex);
    for (const uint64_t id : line_ids) {
        const auto stored = lines.find(id);
        if (stored == lines.end())
            continue;
        TranscriberLine &line = stored->second;
        line.just_updated = line.is_new = line.has_text_changed = line.have_speakers_changed = 0;
    }
    // The records are edited in place, so their addresses and text pointers stay as they were and
    // no rebuild is needed.
    for (transcript_line_t &record : line_records)
        record.is_updated = record.is_new = record.has_text_changed = record.have_speakers_changed = 0;
}

void TranscriptStreamOutput::mark_all_lines_as_complete()
{
    {
        std::lock_guard<std::mutex> lock(output_mutex);
        for (const uint64_t id : line_ids) {
            const auto stored = lines.find(id);
            // A line that is already complete is skipped so that it isn't reported as updated
            // again.
            if (stored == lines.end() || stored->second.is_complete)
                continue;
            stored->second.is_complete = 1;
            stored->second.just_updated = 1;
        }
    }
    // Called after the inner scope has released output_mutex, because it locks that same
    // non-recursive mutex itself.
    update_transcript_from_lines();
}

void TranscriptStreamOutput::update_transcript_from_lines()
{
    std::lock_guard<std::mutex> lock(output_mutex);
    rebuild_locked();
}

void TranscriptStreamOutput::clear()
{
    std::lock_guard<std::mutex> lock(output_mutex);
    lines.clear();
    line_ids.clear();
    line_records.clear();
    // Reset together with line_records so that the transcript doesn't keep a pointer to records
    // that are gone.
    transcript = {nullptr, 0};
}

void TranscriptStreamOutput::rebuild_locked()
{
    line_records.clear();
    line_records.reserve(line_ids.size());
    for (const uint64_t id : line_ids) {
        const auto stored = lines.find(id);
        if (stored == lines.end())
            continue;
        const TranscriberLine &line = stored->second;
        transcript_line_t record{};
        // A missing text becomes null, while an empty one becomes a pointer to "", so readers can
        // tell the two apart.
        record.text = line.text ? line.text->c_str() : nullptr;
        record.audio_data = line.audio_data.empty() ? nullptr : line.audio_data.data();
        record.audio_data_count = line.audio_data.size();
        record.start_time = line.start_time;
        record.duration = line.duration;
        record.id = line.id;
        record.is_complete = int8_t(line.is_complete);
        record.is_updated = int8_t(line.just_updated);
        record.is_new = int8_t(line.is_new);
        record.has_text_changed = int8_t(line.has_text_changed);
        record.have_speakers_changed = int8_t(line.have_speakers_changed);
        record.speaker_spans = nullptr;
        record.speaker_span_count = 0;
        record.last_transcription_latency_ms = uint32_t(line.last_transcription_latency_ms);
        record.words = nullptr;
        record.word_count = 0;
        line_records.push_back(record);
    }
    // Taken once all records are in place, as the vector's storage must not move after its address
    // is handed out.
    transcript.lines = line_records.empty() ? nullptr : line_records.data();
    transcript.line_count = line_records.size();
}

// A null transcript reads like an empty one. One record starting at 1.5 with text "hi" gives "1
// lines\n1.5s: hi\n".
std::string transcript_to_string(const transcript_t *transcript)
{
    if (!transcript)
        return "0 lines\n";
    std::string out = std::to_string(transcript->line_count) + " lines\n";
    for (uint64_t i = 0; i < transcript->line_count; ++i) {
        const transcript_line_t &line = transcript->lines[i];
        out += format("%.1fs: ", line.start_time);
        out += line.text ? std::string(line.text) + "\n" : std::string("<null>\n");
    }
    return out;
}

std::string transcript_line_to_string(const transcript_line_t *line)
{
    if (!line)
        return "<null>";
    // A missing text shows as <null> inside the quotes, so it looks the same as a text that
    // literally reads <null>.
    std::string out = "text: '" + std::string(line->text ? line->text : "<null>") + "'";
    out += ", audio_data_count: " + std::to_string(line->audio_data_count);
    out += ", start_time: " + format("%.2fs", line->start_time);
    out += ", duration: " + format("%.2fs", line->duration);
    out += ", is_complete: " + std::to_string(line->is_complete);
    out += ", is_updated: " + std::to_string(line->is_updated);
    out += ", is_new: " + std::to_string(line->is_new);
    out += ", has_text_changed: " + std::to_string(line->has_text_changed);
    out += ", id: " + std::to_string(line->id);
    return out;
}
