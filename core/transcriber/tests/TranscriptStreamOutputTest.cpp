// A stream's lines and the C records built from them: the change flags, completion, the records'
// order and contents, a listed id whose line was never stored, and the debug texts.

#include "transcriber.h"
#include "transcript-stream-output.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// A line as a pass would hand it over: just_updated is set, and an absent text stays distinct from
// an empty one.
TranscriberLine makeLine(uint64_t id, std::optional<std::string> text, float start = 0.0f)
{
    TranscriberLine line;
    line.id = id;
    line.text = std::move(text);
    line.start_time = start;
    line.duration = 0.5f;
    line.just_updated = 1;
    return line;
}

// Stores a line the way a transcription pass does. The id is listed only at its first store, so
// storing it again is an update that keeps its place. The lock is taken here because
// add_or_update_line leaves that to its caller.
void store(TranscriptStreamOutput &output, TranscriberLine line)
{
    std::lock_guard<std::mutex> lock(output.output_mutex);
    if (std::find(output.line_ids.begin(), output.line_ids.end(), line.id) == output.line_ids.end())
        output.line_ids.push_back(line.id);
    output.add_or_update_line(std::move(line));
}

TEST(TranscriptStreamOutputTest, TextChangesAreReportedOnceAgainstTheStoredText)
{
    struct Case {
        const char *name;
        std::optional<std::string> before;
        std::optional<std::string> after;
        uint8_t changed;
    };
    // No text and an empty text are different values: going from none to "" is a change, while ""
    // to "" is not. "hellp" has the length of "hello", so a comparison of lengths alone would
    // fail.
    const Case cases[] = {
        {"same text", std::string("hello"), std::string("hello"), 0},
        {"one byte added", std::string("hello"), std::string("hello!"), 1},
        {"same length, other byte", std::string("hello"), std::string("hellp"), 1},
        {"empty again", std::string(), std::string(), 0},
        {"text goes", std::string("hi"), std::nullopt, 1},
        {"text comes", std::nullopt, std::string(""), 1},
        {"none twice", std::nullopt, std::nullopt, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TranscriptStreamOutput output;
        store(output, makeLine(7, c.before));
        EXPECT_EQ(output.lines.at(7).is_new, 1);
        EXPECT_EQ(output.lines.at(7).has_text_changed, c.before ? 1 : 0) << "a first text, even empty, is a change";
        store(output, makeLine(7, c.after));
        EXPECT_EQ(output.lines.at(7).is_new, 0);
        EXPECT_EQ(output.lines.at(7).has_text_changed, c.changed);
    }
}

TEST(TranscriptStreamOutputTest, RecordsFollowCreationOrderAndClearingFlagsKeepsThem)
{
    TranscriptStreamOutput output;
    store(output, makeLine(41, std::string("first"), 0.0f));
    store(output, makeLine(42, std::nullopt, 1.5f));
    output.update_transcript_from_lines();
    ASSERT_EQ(output.transcript.line_count, 2u);
    // Kept across clear_update_flags to show that the array is not replaced there; the checks
    // after mark_all_lines_as_complete read the pointer afresh.
    const transcript_line_t *records = output.transcript.lines;
    EXPECT_STREQ(records[0].text, "first");
    EXPECT_EQ(records[1].text, nullptr);
    EXPECT_EQ(records[0].id, 41u);
    EXPECT_EQ(records[1].id, 42u);
    EXPECT_EQ(records[1].start_time, 1.5f);
    EXPECT_EQ(records[0].is_updated, 1);
    EXPECT_EQ(records[0].is_new, 1);
    EXPECT_EQ(records[0].speaker_spans, nullptr);
    EXPECT_EQ(records[0].words, nullptr);

    output.clear_update_flags();
    EXPECT_EQ(output.transcript.lines, records) << "flags are cleared in place";
    EXPECT_EQ(records[0].is_updated + records[0].is_new + records[0].has_text_changed, 0);
    EXPECT_STREQ(records[0].text, "first");

    output.mark_all_lines_as_complete();
    EXPECT_EQ(output.transcript.lines[0].is_complete, 1);
    EXPECT_EQ(output.transcript.lines[0].is_updated, 1) << "a line completed now is reported as updated";
    // Without this clearing, is_updated would still be 1 from the first completion, and the check
    // below could not show that the second call leaves the line alone.
    output.clear_update_flags();
    output.mark_all_lines_as_complete();
    EXPECT_EQ(output.transcript.lines[0].is_updated, 0) << "a complete line is left alone";

    output.clear();
    EXPECT_EQ(output.transcript.line_count, 0u);
    EXPECT_EQ(output.transcript.lines, nullptr);
}

TEST(TranscriptStreamOutputTest, AListedIdWithoutAStoredLineGivesNoRecord)
{
    TranscriptStreamOutput output;
    store(output, makeLine(5, std::string("kept")));
    output.line_ids.push_back(6); // its first transcription failed: listed, never stored
    // update_transcript_from_lines is not called in this test: these two calls must yield the
    // record themselves and cope with id 6, which has no entry in lines.
    output.clear_update_flags();
    output.mark_all_lines_as_complete();
    ASSERT_EQ(output.transcript.line_count, 1u);
    EXPECT_STREQ(output.transcript.lines[0].text, "kept");
}

TEST(TranscriptStreamOutputTest, DebugTexts)
{
    TranscriptStreamOutput output;
    store(output, makeLine(1, std::string("hi"), 1.5f));
    output.update_transcript_from_lines();
    // The whole transcript prints start times with one decimal, the single line with two.
    EXPECT_EQ(Transcriber::transcript_to_string(&output.transcript), "1 lines\n1.5s: hi\n");
    EXPECT_EQ(Transcriber::transcript_line_to_string(&output.transcript.lines[0]),
              "text: 'hi', audio_data_count: 0, start_time: 1.50s, duration: 0.50s, is_complete: 0, is_updated: 1, "
              "is_new: 1, has_text_changed: 1, id: 1");
    // The second store of id 1 drops its text, hence is_new=0 and has_text_changed=1 below. The
    // record then holds a null text, while to_string on the stored line prints ''.
    store(output, makeLine(1, std::nullopt, 1.5f));
    output.update_transcript_from_lines();
    EXPECT_EQ(Transcriber::transcript_to_string(&output.transcript), "1 lines\n1.5s: <null>\n");
    EXPECT_EQ(output.lines.at(1).to_string(),
              "TranscriberLine(start_time=1.500000, text='', duration=0.500000, is_complete=0, just_updated=1, "
              "is_new=0, has_text_changed=1, have_speakers_changed=0, id=1, last_transcription_latency_ms=0, "
              "speaker_spans=[])");
}

} // namespace
