/*
 * Feeds small hand-written vocabularies to the tokenizer and checks loading, decoding, the
 * questions about single tokens, and encoding. Most tests build a tokenizer with vocabulary(),
 * which writes the JSON text and hands it to parsed(); the loading tests also call parse() and
 * load() directly to see their failures. Expected ids are positions in the list of texts given to
 * vocabulary(), so inserting a text in the middle of a list shifts the ids the cases expect.
 */
#include "Tokenizer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using tokenizer::Tokenizer;

// "▁" in the vocabularies below.
#define WM "\u2581"

Tokenizer parsed(const std::string &json)
{
    // ADD_FAILURE records the error without returning, since the fatal gtest macros cannot be used
    // in a function that returns a value.
    auto result = Tokenizer::parse(json);
    if (!result)
        ADD_FAILURE() << result.error();
    return std::move(result).value();
}

// A vocabulary in which id k has the text texts[k] ("" leaves k unnamed), with `special` ids
// marked special and the given merges.
Tokenizer vocabulary(const std::vector<std::string> &texts, const std::string &added_tokens = "[]",
                     const std::string &merges = "[]")
{
    // An empty text is left out but still uses up its id: {"a", "", "b"} gives "a":0,"b":2. Texts
    // are pasted in unescaped, so a quote or backslash must come already escaped for JSON.
    std::string vocab;
    for (std::size_t id = 0; id < texts.size(); ++id) {
        if (texts[id].empty())
            continue;
        vocab += (vocab.empty() ? "\"" : ",\"") + texts[id] + "\":" + std::to_string(id);
    }
    return parsed(R"({"model":{"vocab":{)" + vocab + R"(},"merges":)" + merges + R"(},"added_tokens":)" + added_tokens +
                  "}");
}

TEST(TokenizerLoad, FailuresCarryTheirTexts)
{
    struct Case {
        const char *json;
        const char *error_start;
    };
    const std::vector<Case> cases{
        {R"({"model":{}})", "tokenizer.json has no vocabulary"},
        {R"({"model":{"vocab":[]}})", "tokenizer.json has no vocabulary"},
        {R"({"vocab":{"a":0}})", "tokenizer.json has no vocabulary"},
        {R"([1,2])", "tokenizer.json has no vocabulary"},
        {R"({"model":{"vocab":{"a":0,)", "[json.exception.parse_error.101]"},
        // A stray huge id is refused, never allocated.
        {R"({"model":{"vocab":{"a":0,"b":4000000000}}})", "tokenizer.json names id 4000000000 but has only 2 tokens"},
        {R"({"model":{"vocab":{"a":0,"b":18446744073709551615}}})",
         "tokenizer.json names id 18446744073709551615 but has only 2 tokens"},
        {R"({"model":{"vocab":{"a":0,"b":4098}}})", "tokenizer.json names id 4098 but has only 2 tokens"},
    };
    for (const Case &c : cases) {
        const auto result = Tokenizer::parse(c.json);
        ASSERT_FALSE(result.ok()) << c.json;
        // rfind with position 0 tests for a prefix. The JSON reader's message goes on with details
        // of the position, which the case leaves open.
        EXPECT_EQ(result.error().rfind(c.error_start, 0), 0u) << c.json << " gave " << result.error();
    }
}

TEST(TokenizerLoad, SizeIsOnePastTheLargestIdWithinTheAllowance)
{
    // Two named tokens and the allowance of 4096 make 4098 entries, so 4097 is the largest id
    // accepted here; the test above has 4098 refused.
    EXPECT_EQ(parsed(R"({"model":{"vocab":{"a":0,"b":4097}}})").size(), 4098u);
    // An empty vocabulary object loads with one unnamed entry, unlike a missing vocabulary or an
    // array, which fail.
    EXPECT_EQ(parsed(R"({"model":{"vocab":{}}})").size(), 1u);
    // Negative, fractional and non-numeric ids do not count.
    const Tokenizer t = parsed(R"({"model":{"vocab":{"a":0,"b":-5,"c":2.0,"d":"7","e":1}}})");
    // Had 2.0 counted as an id the size would be 3, and "7" would have made it 8.
    EXPECT_EQ(t.size(), 2u);
    EXPECT_EQ(t.text(1), "e");
}

TEST(TokenizerLoad, ReadsTheFileInTheModelFolder)
{
    const auto folder = std::filesystem::path(testing::TempDir()) / "rv-tokenizer-load";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);

    // The folder exists but the file does not yet, so the message must name the full path of the
    // file.
    const auto missing = Tokenizer::load(folder.string());
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), (folder / "tokenizer.json").string() + ": No such file or directory");

    std::ofstream(folder / "tokenizer.json") << R"({"model":{"vocab":{"a":0,"\u2581b":1}}})";
    const auto loaded = Tokenizer::load(folder.string());
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    // The texts join to " ba", and trimming removes the space that the word marker left in front.
    EXPECT_EQ(loaded.value().decode({1, 0}), "ba");
    std::filesystem::remove_all(folder);
}

TEST(TokenizerLoad, UnnamedIdsHaveEmptyTextsDecodeToNothingAndAreMarks)
{
    const Tokenizer t = parsed(R"({"model":{"vocab":{"a":0,"b":1,"c":2,"d":3,"e":4,"f":10}}})");
    EXPECT_EQ(t.size(), 11u);
    for (std::int32_t id = 5; id <= 9; ++id) {
        EXPECT_EQ(t.text(static_cast<std::size_t>(id)), "");
        EXPECT_TRUE(t.is_mark(id));
    }
    EXPECT_EQ(t.decode({0, 5, 6, 9, 10}), "af");
    // The empty text maps to the highest unnamed id; id() finds the lowest.
    EXPECT_EQ(t.id(""), 5);
    // This vocabulary has neither the word marker, nor "q", nor byte tokens to spell them with, so
    // nothing is left to emit.
    EXPECT_EQ(t.encode("q"), std::vector<std::int32_t>{});
}

TEST(TokenizerLoad, AddedTokensMarkOnlyValidSpecialIds)
{
    const Tokenizer t = vocabulary({"a", "b", "c", "d"},
                                   R"([{"id":3,"special":true},{"id":1,"special":false},{"id":2},{"special":true},
                                      {"id":99,"special":true},{"id":-1,"special":true},"x"])");
    // Only id 3 is special. The other entries have a false or absent flag, no id, an id outside 0
    // to 3, or are not objects, and none of them may disturb the load.
    EXPECT_EQ(t.decode({0, 1, 2, 3}), "abc");
}

TEST(TokenizerDecode, Table)
{
    // Ids run from 0 to 18 in list order. Ids 3 to 5 are the three bytes of the word marker: spelt
    // that way it stays a marker, while one inside a token text becomes a space. Ids 6 and 7 are
    // no bytes (0x100 is above 255, "+" has no digit) and decode as written, but 8 and 9 are read
    // as 10 and 65.
    const Tokenizer t = vocabulary({WM "the", WM "cat", ".", "<0xE2>", "<0x96>", "<0x81>", "<0x100>", "<0x+>", "<0x+a>",
                                    "<0x0041>", WM "hello", WM "world", WM "3d", ",", "<0x20>", "a" WM "b",
                                    WM "\u00DFtra\u00DFe", "<0xzz>", "<0x>"});
    struct Case {
        std::vector<std::int32_t> ids;
        std::vector<bool> flags;
        std::string text;
    };
    // The flag picks the first letter, not the first character: "3d" gives "3D" and "," is
    // unchanged. In the case with -1, 19 and 1000, id 19 is the first one past the end.
    const std::vector<Case> cases{
        {{0, 1, 2}, {}, "the cat."},
        {{3, 4, 5}, {}, WM},
        {{3}, {}, "\uFFFD"},
        {{3, 0}, {}, "\uFFFD the"},
        {{6, 7}, {}, "<0x100><0x+>"},
        {{8}, {}, ""}, // byte 10 is a line feed, trimmed away
        {{0, 8, 1}, {}, "the\n cat"},
        {{9}, {}, "A"},
        {{10, 11}, {false, true}, "hello World"},
        {{10, 11}, {true}, "Hello world"},
        {{12}, {true}, "3D"},
        {{13}, {true}, ","},
        {{14, 0, 14}, {}, "the"},
        {{15}, {}, "a b"},
        {{16}, {true}, "SStra\u00DFe"},
        {{17, 18}, {}, "<0xzz><0x>"},
        {{-1, 19, 1000, 0}, {}, "the"},
        {{}, {}, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(t.decode_capitalising(c.ids, c.flags), c.text) << "case with text " << c.text;
}

TEST(TokenizerDecode, SpecialIdsAreSkipped)
{
    const Tokenizer t = vocabulary({WM "a", WM "b", WM "c", "<s>"}, R"([{"id":3,"special":true}])");
    EXPECT_EQ(t.decode({3, 0, 3, 1, 2, 3}), "a b c");
}

TEST(TokenizerQuestions, StartsWordAndIsMark)
{
    // Id 9, a superscript two, counts as a number: it is no mark, and without the word marker it
    // starts no word either.
    const Tokenizer t = vocabulary({WM "A", WM "\u00E9", WM "7", WM, WM "-", "A", ",", WM ".", WM "a", "\u00B2", "x"});
    struct Case {
        std::int32_t id;
        bool starts_word;
        bool is_mark;
    };
    // Id 11 is one past the end. Ids out of range answer false to both questions, unlike unnamed
    // ids in range, which are marks.
    const std::vector<Case> cases{
        {0, true, false},   {1, true, false},   {2, true, false},        {3, false, true}, {4, false, true},
        {5, false, false},  {6, false, true},   {7, false, true},        {8, true, false}, {9, false, false},
        {11, false, false}, {-1, false, false}, {1 << 30, false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(t.starts_word(c.id), c.starts_word) << c.id;
        EXPECT_EQ(t.is_mark(c.id), c.is_mark) << c.id;
    }
}

TEST(TokenizerEncode, MergesByRankThenSpellsUnknownSymbolsAsBytes)
{
    // Merge ranks: "▁ c" 0, then the ignored elements 1-2, "a t" 3, "▁c at" 4, "c a" 5.
    const Tokenizer t =
        vocabulary({WM, "c", "a", "t", "at", WM "c", WM "cat", "<0xC3>", "<0xA9>", "<0x0A>", "ca"}, "[]",
                   R"([")" WM R"( c", "nospace", 7, ["a","t"], [")" WM R"(c","at"], "c a", "a t"])");
    struct Case {
        std::string text;
        std::vector<std::int32_t> ids;
    };
    // "cat" starts as [▁, c, a, t]; rank 0 gives [▁c, a, t], rank 3 [▁c, at] and rank 4 [▁cat], id
    // 6. In "ca" the c has already gone into ▁c, so "c a" finds no pair. Runs of white space
    // separate words without leaving tokens, and the empty text still yields the marker.
    const std::vector<Case> cases{
        {"cat", {6}},  {"  cat \t cat ", {6, 6}}, {"ca", {5, 2}},
        {"a", {0, 2}}, {"\u00E9", {0, 7, 8}},     {"\u00E8", {0, 7}}, // C3 A8: no token for A8, that byte is dropped
        {"", {0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(t.encode(c.text), c.ids) << c.text;
}

TEST(TokenizerEncode, APairSeenAgainKeepsItsFirstRank)
{
    // "y z" keeps rank 0, so it merges before "x y" (rank 1); had the repeat given it rank 2,
    // "x y" would merge first and give [▁, xy, z].
    const Tokenizer t = vocabulary({"x", "y", "z", "xy", "yz", WM}, "[]", R"(["y z", "x y", "y z"])");
    EXPECT_EQ(t.encode("xyz"), (std::vector<std::int32_t>{5, 0, 4}));
}

TEST(TokenizerEncode, AMergeTextSplitsAtItsFirstSpace)
{
    // "p q r" is the pair ("p", "q r"), not ("p q", "r"): no merge applies to "pq".
    const Tokenizer t = vocabulary({"p", "q", "pq", WM}, "[]", R"(["p q r"])");
    EXPECT_EQ(t.encode("pq"), (std::vector<std::int32_t>{3, 0, 1}));
    // The counterpart: the plain pair does merge, so the result above comes from how the text was
    // split.
    const Tokenizer plain = vocabulary({"p", "q", "pq", WM}, "[]", R"(["p q"])");
    EXPECT_EQ(plain.encode("pq"), (std::vector<std::int32_t>{3, 2}));
}

} // namespace
