// The scanner of "streaming_config.json": which texts give which fields, which configurations
// are refused (numbers that do not fit 32 bits, sizes that are not positive), and the messages
// of a file that cannot be read.

#include "lumo-streaming-model.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

namespace {

// A complete, valid configuration in the form the model folders hold.
std::string valid_text()
{
    return R"({
  "encoder_dim": 8,
  "decoder_dim": 6,
  "depth": 2,
  "nheads": 2,
  "head_dim": 3,
  "vocab_size": 16,
  "bos_id": 1,
  "eos_id": 2,
  "frame_len": 1280,
  "total_lookahead": 4,
  "d_model_frontend": 5,
  "c1": 7,
  "c2": 9,
  "max_seq_len": 64
})";
}

// The valid text with the member `key` replaced by `member` (the whole "key": value text), or
// removed when `member` is empty.
std::string with_member(const std::string &key, const std::string &member)
{
    // Works on a copy of the valid text, so each case differs from a good configuration in one
    // member only and its result can be put down to that member.
    std::string text = valid_text();
    // The quotes and the colon are part of the search, so only a whole key matches. The key must
    // be one that valid_text holds: otherwise find gives npos and replace throws
    // std::out_of_range.
    const auto at = text.find("\"" + key + "\":");
    // The old member ends before the comma, or before the newline for max_seq_len, which is last
    // and has no comma. That separator stays in the text, so the neighbouring members are
    // untouched.
    const auto end = text.find_first_of(",\n}", text.find(':', at));
    // Removal puts a filler member in the gap, because an empty gap would leave a stray comma.
    text.replace(at, end - at, member.empty() ? "\"unused\": 0" : member);
    return text;
}

// One text for the scanner with the outcome of loading it and the one field worth looking at
// afterwards.
struct ScanCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char *name;
    std::string text;
    // 0 for a configuration that is accepted, 1 for one that is refused.
    int result;
    std::function<int32_t(const LumoStreamingConfig &)> field;
    // Expected on refusal too: a vocab_size of -16 is refused and still stands in the record,
    // while a number beyond 32 bits leaves 0.
    int32_t value;
};

// Names the case in test listings (its bytes would otherwise be printed).
void PrintTo(const ScanCase &value, std::ostream *out)
{
    *out << value.name;
}

class StreamingConfigTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(StreamingConfigTest, ScansTheFieldAndJudgesTheRecord)
{
    const auto &scan = GetParam();
    // A new model for each case, so no field can carry a value over from another one.
    LumoStreamingModel model(false, {}, "");
    // Capturing has to start before the call and end before the checks; GoogleTest allows one
    // stderr capture at a time.
    testing::internal::CaptureStderr();
    const int result = model.load_config_from_string(scan.text);
    const std::string log = testing::internal::GetCapturedStderr();

    EXPECT_EQ(result, scan.result);
    EXPECT_EQ(scan.field(model.config), scan.value);
    if (scan.result == 0) {
        // An accepted configuration must load silently, even when max_seq_len was replaced by its
        // default.
        EXPECT_EQ(log, "");
    } else {
        // Searched for as a part of the log, since what precedes the function name is not fixed
        // here. Both newlines at the end belong to the expected message.
        EXPECT_NE(log.find(":load_config_from_string(): Failed to parse streaming config JSON\n\n"), std::string::npos)
            << log;
    }
}

// Getters for the fields that several cases look at; a field needed more rarely gets a lambda in
// its case.
int32_t depth(const LumoStreamingConfig &c)
{
    return c.depth;
}
int32_t vocab(const LumoStreamingConfig &c)
{
    return c.vocab_size;
}
int32_t max_seq(const LumoStreamingConfig &c)
{
    return c.max_seq_len;
}

// Blanks and tabs before a value are skipped, a newline is not. Fractions are cut, so 2.9 gives 2.
// A value that is no plain number reads as 0, which passes for eos_id and frame_len but not for a
// size that must be positive. 4294967298 is 2^32 + 2 and would wrap to a valid depth of 2, so its
// refusal shows that the range is checked before narrowing. In the nested case substr(1) drops the
// opening brace, and the inner depth 3 wins because it comes first.
INSTANTIATE_TEST_SUITE_P(
    Scanner, StreamingConfigTest,
    ::testing::Values(
        ScanCase{"valid", valid_text(), 0, depth, 2},
        ScanCase{"max_seq_len_missing", with_member("max_seq_len", ""), 0, max_seq, 448},
        ScanCase{"max_seq_len_zero", with_member("max_seq_len", "\"max_seq_len\": 0"), 0, max_seq, 448},
        ScanCase{"max_seq_len_negative", with_member("max_seq_len", "\"max_seq_len\": -3"), 0, max_seq, 448},
        ScanCase{"blank_before_colon", with_member("depth", "\"depth\" : 2"), 1, depth, 0},
        ScanCase{"value_on_next_line", with_member("vocab_size", "\"vocab_size\":\n 16"), 1, vocab, 0},
        ScanCase{"tabs_and_blanks_skipped", with_member("vocab_size", "\"vocab_size\":\t \t32"), 0, vocab, 32},
        ScanCase{"negative_id", with_member("bos_id", "\"bos_id\": -1"), 0,
                 [](const LumoStreamingConfig &c) { return c.bos_id; }, -1},
        ScanCase{"fraction_cut", with_member("head_dim", "\"head_dim\": 64.0"), 0,
                 [](const LumoStreamingConfig &c) { return c.head_dim; }, 64},
        ScanCase{"fraction_cut_down", with_member("head_dim", "\"head_dim\": 2.9"), 0,
                 [](const LumoStreamingConfig &c) { return c.head_dim; }, 2},
        ScanCase{"quoted_number", with_member("eos_id", "\"eos_id\": \"2\""), 0,
                 [](const LumoStreamingConfig &c) { return c.eos_id; }, 0},
        ScanCase{"plus_sign", with_member("eos_id", "\"eos_id\": +2"), 0,
                 [](const LumoStreamingConfig &c) { return c.eos_id; }, 0},
        ScanCase{"boolean", with_member("frame_len", "\"frame_len\": true"), 0,
                 [](const LumoStreamingConfig &c) { return c.frame_len; }, 0},
        ScanCase{"first_occurrence_nested", "{\"model\": {\"depth\": 3}, " + valid_text().substr(1), 0, depth, 3},
        ScanCase{"largest_int32", with_member("max_seq_len", "\"max_seq_len\": 2147483647"), 0, max_seq, 2147483647},
        ScanCase{"smallest_int32", with_member("bos_id", "\"bos_id\": -2147483648"), 0,
                 [](const LumoStreamingConfig &c) { return c.bos_id; }, INT32_MIN},
        ScanCase{"overflow_by_one", with_member("vocab_size", "\"vocab_size\": 2147483648"), 1, vocab, 0},
        ScanCase{"overflow_negative", with_member("bos_id", "\"bos_id\": -2147483649"), 1,
                 [](const LumoStreamingConfig &c) { return c.bos_id; }, 0},
        ScanCase{"overflow_wraps_to_small", with_member("depth", "\"depth\": 4294967298"), 1, depth, 0},
        ScanCase{"overflow_in_unused_field", with_member("c2", "\"c2\": 99999999999999999999"), 1,
                 [](const LumoStreamingConfig &c) { return c.c2; }, 0},
        ScanCase{"depth_missing", with_member("depth", ""), 1, depth, 0},
        ScanCase{"decoder_dim_zero", with_member("decoder_dim", "\"decoder_dim\": 0"), 1,
                 [](const LumoStreamingConfig &c) { return c.decoder_dim; }, 0},
        ScanCase{"vocab_negative", with_member("vocab_size", "\"vocab_size\": -16"), 1, vocab, -16},
        ScanCase{"encoder_dim_missing", with_member("encoder_dim", ""), 1,
                 [](const LumoStreamingConfig &c) { return c.encoder_dim; }, 0},
        ScanCase{"nheads_negative", with_member("nheads", "\"nheads\": -2"), 1,
                 [](const LumoStreamingConfig &c) { return c.nheads; }, -2},
        ScanCase{"head_dim_zero", with_member("head_dim", "\"head_dim\": 0"), 1,
                 [](const LumoStreamingConfig &c) { return c.head_dim; }, 0},
        ScanCase{"conv_channels_zero", with_member("d_model_frontend", "\"d_model_frontend\": 0"), 1,
                 [](const LumoStreamingConfig &c) { return c.d_model_frontend; }, 0},
        ScanCase{"c1_negative", with_member("c1", "\"c1\": -1"), 1, [](const LumoStreamingConfig &c) { return c.c1; },
                 -1},
        ScanCase{"lookahead_zero", with_member("total_lookahead", "\"total_lookahead\": 0"), 0,
                 [](const LumoStreamingConfig &c) { return c.total_lookahead; }, 0},
        ScanCase{"lookahead_negative", with_member("total_lookahead", "\"total_lookahead\": -1"), 1,
                 [](const LumoStreamingConfig &c) { return c.total_lookahead; }, -1},
        ScanCase{"unused_fields_not_judged", with_member("c2", "\"c2\": -9"), 0,
                 [](const LumoStreamingConfig &c) { return c.c2; }, -9}),
    [](const ::testing::TestParamInfo<ScanCase> &info) { return std::string(info.param.name); });

TEST(StreamingConfigFieldsTest, AllFourteenFieldsInOrder)
{
    LumoStreamingModel model(false, {}, "");
    ASSERT_EQ(model.load_config_from_string(valid_text()), 0);
    const auto &c = model.config;
    // Listed in the order of valid_text, so the expected row below can be compared with the text
    // from top to bottom.
    const std::vector<int32_t> fields{c.encoder_dim,      c.decoder_dim, c.depth,  c.nheads,     c.head_dim,
                                      c.vocab_size,       c.bos_id,      c.eos_id, c.frame_len,  c.total_lookahead,
                                      c.d_model_frontend, c.c1,          c.c2,     c.max_seq_len};
    // The closing 64 also shows that a positive max_seq_len is kept and not replaced by 448.
    EXPECT_EQ(fields, (std::vector<int32_t>{8, 6, 2, 2, 3, 16, 1, 2, 1280, 4, 5, 7, 9, 64}));
}

// Gives each test a folder of its own on disk, made before the test and deleted with all its files
// after it, even when an assertion failed.
class StreamingConfigFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test's name keeps the tests of one run out of each other's folders.
        folder_ = std::filesystem::temp_directory_path() /
                  ("lumo-config-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string write(const std::string &name, const std::string &text)
    {
        const auto path = folder_ / name;
        // Binary mode writes the newlines unchanged on every platform. The stream is a temporary,
        // so the file is flushed and closed at the end of this statement, before the caller gets
        // the path.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    std::filesystem::path folder_;
};

TEST_F(StreamingConfigFileTest, MissingAndEmptyFilesLeaveTheRecordUntouched)
{
    // Only the path is built; the folder exists but this file is never written.
    const std::string missing = (folder_ / "streaming_config.json").string();
    const std::string empty = write("empty.json", "");
    for (const auto &path : {missing, empty}) {
        LumoStreamingModel model(false, {}, "");
        // A marker that differs from the 2 in valid_text: if it survives, the failed load did not
        // touch the record.
        model.config.depth = 5;
        testing::internal::CaptureStderr();
        EXPECT_EQ(model.load_config(path.c_str()), 1);
        const std::string log = testing::internal::GetCapturedStderr();
        // A missing and an empty file give the same message, with the path in it.
        EXPECT_NE(log.find(":load_config(): Failed to read config file: " + path + "\n"), std::string::npos) << log;
        EXPECT_EQ(model.config.depth, 5);
    }
}

TEST_F(StreamingConfigFileTest, FileIsScannedLikeText)
{
    LumoStreamingModel model(false, {}, "");
    // The string that write returns lives until the end of the full expression, so the pointer
    // from c_str() stays valid during the call.
    EXPECT_EQ(model.load_config(write("streaming_config.json", valid_text()).c_str()), 0);
    EXPECT_EQ(model.config.c1, 7);

    LumoStreamingModel refused(false, {}, "");
    testing::internal::CaptureStderr();
    // The file can be read but its depth of 0 is refused, so the message is the scanner's and not
    // the one about reading.
    EXPECT_EQ(refused.load_config(write("bad.json", with_member("depth", "\"depth\": 0")).c_str()), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Failed to parse streaming config JSON"), std::string::npos);
}

} // namespace
