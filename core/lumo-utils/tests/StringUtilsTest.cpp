// String helpers and option-value parsers: their results and their exact error texts.

#include "ErrorText.h"
#include "string-utils.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using lumo_testing::errorOf;

// Replacement runs once from left to right over the original text. An empty search string returns
// the text unchanged, since it would otherwise match at every position.
TEST(StringUtilsTest, ReplaceAll)
{
    struct Case {
        const char *text, *from, *to, *result;
    };
    const Case cases[] = {
        {"a_b_c", "_", " ", "a b c"},
        {"aaa", "a", "aa", "aaaaaa"}, // the inserted text is not rescanned
        {"\xE2\x96\x81Hi\xE2\x96\x81there", "\xE2\x96\x81", " ", " Hi there"},
        {"abab", "ab", "", ""},
        {"none", "x", "y", "none"},
        {"", "x", "y", ""},
        {"abc", "", "y", "abc"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(replace_all(c.text, c.from, c.to), c.result) << c.text;
}

TEST(StringUtilsTest, TrimAndSplit)
{
    // The second argument of trim is a set of characters, not a suffix or prefix string: a mix of
    // blanks and tabs goes from both ends, while the blank inside "a b" stays.
    EXPECT_EQ(trim("  a b \t", " \t"), "a b");
    EXPECT_EQ(trim(" \t \t", " \t"), "");
    EXPECT_EQ(trim("", " "), "");
    EXPECT_EQ(trim("xxaxx", "x"), "a");

    struct Case {
        const char *text, *delimiter;
        std::vector<std::string> pieces;
    };
    // Empty pieces are kept, so n delimiters give n + 1 pieces: "a,,b" has two commas and three
    // pieces, and the empty text still gives one empty piece.
    const Case cases[] = {
        {"a,,b", ",", {"a", "", "b"}},      {"", ",", {""}},       {"a,", ",", {"a", ""}}, {",a", ",", {"", "a"}},
        {"a::b::c", "::", {"a", "b", "c"}}, {"abc", ",", {"abc"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(split(c.text, c.delimiter), c.pieces) << c.text;
}

TEST(StringUtilsTest, PrefixesSuffixesAndLowerCase)
{
    EXPECT_TRUE(starts_with("tokenizer.bin", "token"));
    EXPECT_TRUE(starts_with("a", ""));
    // A prefix longer than the text is a plain false, as is the longer suffix further down.
    EXPECT_FALSE(starts_with("to", "token"));
    EXPECT_FALSE(starts_with("xtoken", "token"));
    EXPECT_TRUE(ends_with("model.ort", ".ort"));
    EXPECT_TRUE(ends_with("", ""));
    EXPECT_FALSE(ends_with("ort", "model.ort"));
    EXPECT_FALSE(ends_with("model.orx", ".ort"));
    // Only ASCII letters change; the two bytes of the non-ASCII letter must come through as they
    // are.
    EXPECT_EQ(to_lowercase("VAD_Hop_Size 42 \xC3\x84"), "vad_hop_size 42 \xC3\x84");
}

TEST(StringUtilsTest, NameToIndexKeepsTheLastPosition)
{
    // "a" stands at 0 and 2, and the later position wins.
    EXPECT_EQ(name_to_index({"a", "b", "a"}), (std::map<std::string, size_t>{{"a", 2}, {"b", 1}}));
    EXPECT_TRUE(name_to_index({}).empty());
}

TEST(StringUtilsTest, AppendPathComponent)
{
    struct Case {
        const char *base, *component, *result;
    };
    // One slash at most goes from the end of the base and one from the start of the component,
    // then a single slash joins them if both are still non-empty. "models/" + "/" leaves an empty
    // component, so the result is "models" without a trailing slash.
    const Case cases[] = {
        {"models/", "/tokenizer.bin", "models/tokenizer.bin"},
        {"", "tokenizer.bin", "tokenizer.bin"},
        {"models", "", "models"},
        {"models", "en/encoder.ort", "models/en/encoder.ort"},
        {"models//", "//x", "models///x"}, // one slash removed on each side
        {"/", "x", "x"},
        {"models/", "/", "models"},
        {"", "", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(append_path_component(c.base, c.component), c.result) << c.base << " + " << c.component;
}

TEST(StringUtilsTest, BooleanValues)
{
    struct Case {
        const char *value;
        bool result;
    };
    for (const Case &c :
         {Case{"true", true}, Case{"TRUE", true}, Case{"1", true}, Case{"False", false}, Case{"0", false}}) {
        EXPECT_EQ(bool_from_string(c.value), c.result) << c.value;
        EXPECT_EQ(bool_from_string(std::string(c.value)), c.result) << c.value;
    }
    // The whole text has to match: surrounding blanks are not trimmed, and "01" is not read as a
    // number.
    for (const char *value : {"yes", "true ", " 1", "", "01"})
        EXPECT_EQ(errorOf([&] { bool_from_string(value); }), "Invalid boolean string: '" + std::string(value) + "'");
    EXPECT_EQ(errorOf([] { bool_from_string(static_cast<const char *>(nullptr)); }), "Invalid boolean string: nullptr");
}

TEST(StringUtilsTest, NumericValues)
{
    // The numeric parsers skip leading blanks and ignore text after the number, so "0.25s" is 0.25
    // and " 42abc" is 42.
    EXPECT_FLOAT_EQ(float_from_string("0.25s"), 0.25f);
    EXPECT_FLOAT_EQ(float_from_string("  -1.5e2"), -150.0f);
    EXPECT_EQ(int32_from_string(" 42abc"), 42);
    EXPECT_EQ(int32_from_string("-2147483648"), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(size_t_from_string("4096"), 4096u);
    // A minus sign is accepted and the value wraps round, so "-1" becomes the largest size_t.
    EXPECT_EQ(size_t_from_string("-1"), std::numeric_limits<size_t>::max());

    struct Case {
        std::string (*parse)(const char *);
        const char *value;
        const char *error;
    };
    // The three parsers return different types, so each is wrapped to return a string; the unary
    // plus turns the lambda into the plain function pointer that Case stores.
    const auto asFloat = +[](const char *v) { return std::to_string(float_from_string(v)); };
    const auto asInt = +[](const char *v) { return std::to_string(int32_from_string(v)); };
    const auto asSize = +[](const char *v) { return std::to_string(size_t_from_string(v)); };
    // The word after the last colon is the what() text of the standard library's exception, so
    // these rows depend on the library in use. They cover text without a number as well as values
    // out of range: 2147483648 is one above the int32_t maximum, and 1e99 is beyond a float.
    const Case cases[] = {
        {asFloat, "abc", "Invalid float string: 'abc': stof"},
        {asFloat, "1e99", "Invalid float string: '1e99': stof"},
        {asFloat, nullptr, "Invalid float string: nullptr"},
        {asInt, "2147483648", "Invalid int32_t string: '2147483648': stoi"},
        {asInt, "", "Invalid int32_t string: '': stoi"},
        {asInt, nullptr, "Invalid int32_t string: nullptr"},
        {asSize, "x1", "Invalid size_t string: 'x1': stoul"},
        {asSize, "99999999999999999999", "Invalid size_t string: '99999999999999999999': stoul"},
        {asSize, nullptr, "Invalid size_t string: nullptr"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(errorOf([&] { c.parse(c.value); }), c.error) << (c.value ? c.value : "null");
}

} // namespace
