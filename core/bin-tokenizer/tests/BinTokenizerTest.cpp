// The byte-level tokenizer: the record format from memory and from a file with its truncation
// errors, byte-pair encoding with byte fallback, longest match, special tokens and decoding.

#include "../../lumo-utils/tests/ErrorText.h"
#include "bin-tokenizer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Builds small vocabularies as token lists, turns them into record bytes with records() and loads
// those through fromBytes() or a temporary file, then compares tokens, ids and decoded text with
// worked-out values. Expected ids come from the position in the same list, looked up with idOf()
// or written as 3 + byte for the byte block, so reordering a list changes them. Failures are
// compared as text through errorOf(), with stderr captured around calls that print. The marker is
// a constant of static duration because a tokenizer keeps the pointer it is given.
const char *const kMarker = "\xE2\x96\x81"; // U+2581

// The "tokenizer.bin" bytes of a vocabulary, one record per token.
std::string records(const std::vector<std::string> &tokens)
{
    std::string bytes;
    for (const std::string &token : tokens) {
        // Lengths up to 127 take one byte; an empty token becomes the single byte 0, an empty
        // slot.
        if (token.size() < 128) {
            bytes += static_cast<char>(token.size());
        } else {
            // The low seven bits go first, with the top bit set: 133 bytes give 128 + 5 = 0x85,
            // then 133 / 128 = 1, read back as 1 * 128 + 5. The second byte limits a token to 255
            // * 128 + 127 = 32767 bytes.
            bytes += static_cast<char>(128 + token.size() % 128);
            bytes += static_cast<char>(token.size() / 128);
        }
        bytes += token;
    }
    return bytes;
}

// The constructor copies the bytes, so callers may pass a temporary string.
BinTokenizer fromBytes(const std::string &bytes, BinTokenizerEncoding encoding)
{
    return BinTokenizer(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), kMarker, encoding);
}

using lumo_testing::errorOf;

// Ids 0-2 special tokens, 3-258 the byte block, then merges in priority order.
std::vector<std::string> bpeVocabulary()
{
    std::vector<std::string> tokens{"<unk>", "<s>", "</s>"};
    // The count-and-character constructor makes byte 0 a token of one byte; built from a C string
    // it would be empty and break the block.
    for (int b = 0; b < 256; ++b)
        tokens.emplace_back(1, static_cast<char>(b));
    const std::string m = kMarker;
    // Ids start at 259, and their order decides the merges. For the marked "Hello": marker+H
    // (259), ll (260), e+ll (264), marker+Hell (265), then marker+Hello (267). The second "ll"
    // gets 273 and must lose to 260.
    for (const std::string &merge : std::vector<std::string>{m + "H", "ll", m + "w", "or", "el", "ell", m + "Hell", "o",
                                                             m + "Hello", "ld", m + "wor", m + "world", m, "ab", "ll"})
        tokens.push_back(merge);
    return tokens;
}

// Returns the lowest id of equal tokens, as the encoders are expected to; -1 can't match a real
// id, so a mistyped token fails the comparison.
int idOf(const std::vector<std::string> &tokens, const std::string &token)
{
    for (size_t id = 0; id < tokens.size(); ++id)
        if (tokens[id] == token)
            return static_cast<int>(id);
    return -1;
}

TEST(BinTokenizerTest, RecordsFromMemory)
{
    // The explicit length matters: as a C string these bytes would end at the leading zero.
    const BinTokenizer small = fromBytes(std::string("\x00\x01\x41", 3), BIN_TOKENIZER_ENCODING_LONGEST_MATCH);
    EXPECT_EQ(small.tokens(), (std::vector<std::string>{"", "A"}));

    const std::string long_token(133, 'x');
    // 0x85 0x01 announces 133 bytes, and 0x80 0x00 is the two-byte form of an empty slot. There is
    // no byte block here, which changes the encoder but not the tokens read.
    const BinTokenizer two =
        fromBytes(std::string("\x85\x01", 2) + long_token + std::string("\x80\x00", 2), BIN_TOKENIZER_ENCODING_BPE);
    EXPECT_EQ(two.tokens(), (std::vector<std::string>{long_token, ""}));

    struct Case {
        std::string bytes;
        const char *error;
    };
    // Offsets count from the start of the data and point past the length bytes: the last case has
    // 2 length bytes and 132 of 133 token bytes, so the token starts at 2 and the input ends at
    // 134.
    const Case cases[] = {
        {"", "Tokenizer data is nullptr or empty"},
        {"\x01\x41\x85", "Truncated tokenizer data: missing length byte at offset 3"},
        {"\x0A\x61\x62\x63", "Truncated tokenizer data: token of 10 bytes at offset 1 exceeds input size 4"},
        {std::string("\x85\x01", 2) + std::string(132, 'x'),
         "Truncated tokenizer data: token of 133 bytes at offset 2 exceeds input size 134"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(errorOf([&] { fromBytes(c.bytes, BIN_TOKENIZER_ENCODING_LONGEST_MATCH); }), c.error);
    EXPECT_EQ(errorOf([] { BinTokenizer(nullptr, 4, kMarker, BIN_TOKENIZER_ENCODING_BPE); }),
              "Tokenizer data is nullptr or empty");
}

TEST(BinTokenizerTest, RecordsFromAFile)
{
    // The process id keeps test processes running at the same time out of each other's files.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("lumo-bin-tokenizer-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The stream is a temporary, so it is flushed and closed before the path is returned and the
    // tokenizer opens the file.
    const auto write = [&](const std::string &name, const std::string &bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return (dir / name).string();
    };
    const std::vector<std::string> tokens = bpeVocabulary();
    const BinTokenizer fromFile(write("tokenizer.bin", records(tokens)).c_str(), kMarker, BIN_TOKENIZER_ENCODING_BPE);
    EXPECT_EQ(fromFile.tokens(), tokens);
    EXPECT_EQ(fromFile.byte_fallback_offset(), 3);

    struct Case {
        std::string name, bytes, error;
    };
    // The same broken records as in memory, but the file reader words its errors differently and
    // gives no offsets. The directory "none" is not created, so opening "missing.bin" fails.
    const Case cases[] = {
        {"empty.bin", "", "No tokens found in tokenizer file '" + (dir / "empty.bin").string() + "'"},
        {"length.bin", "\x01\x41\x85", "Failed to read tokenizer length byte: expected 1 element(s) of size 1"},
        {"bytes.bin", "\x0A\x61\x62\x63", "Failed to read tokenizer token bytes: expected 10 element(s) of size 1"},
        {"missing.bin", "", "Failed to open tokenizer file at " + (dir / "none" / "missing.bin").string()},
    };
    for (const Case &c : cases) {
        const std::string path = c.name == "missing.bin" ? (dir / "none" / c.name).string() : write(c.name, c.bytes);
        testing::internal::CaptureStderr();
        const std::string error =
            errorOf([&] { BinTokenizer(path.c_str(), kMarker, BIN_TOKENIZER_ENCODING_LONGEST_MATCH); });
        testing::internal::GetCapturedStderr();
        // Searched for rather than compared whole, so the message may carry more text around it.
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    std::filesystem::remove_all(dir);
}

TEST(BinTokenizerTest, BytePairEncodingMergesLowestIdsFirstAndFallsBackToBytes)
{
    const std::vector<std::string> tokens = bpeVocabulary();
    const BinTokenizer tokenizer = fromBytes(records(tokens), BIN_TOKENIZER_ENCODING_BPE);
    // Stops the test here, since every id below assumes byte-pair encoding.
    ASSERT_EQ(tokenizer.encoding(), BIN_TOKENIZER_ENCODING_BPE);
    const std::string m = kMarker;
    struct Case {
        std::string text;
        std::vector<int64_t> ids;
    };
    const Case cases[] = {
        {"", {}},
        {" Hello world", {idOf(tokens, m + "Hello"), idOf(tokens, m + "world")}},
        // The first word gets no marker: a, marker, b stay three pieces, each a byte or marker.
        {"a b", {3 + 'a', idOf(tokens, m), 3 + 'b'}},
        {"ab", {idOf(tokens, "ab")}},
        // An unknown character comes out as its UTF-8 bytes' fallback ids.
        {"\xC3\xA9", {3 + 0xC3, 3 + 0xA9}},
        {"\x80z", {3 + 0x80, 3 + 'z'}},
        {"ll", {idOf(tokens, "ll")}}, // the lower of two equal tokens
    };
    for (const Case &c : cases) {
        EXPECT_EQ(tokenizer.text_to_tokens<int64_t>(c.text), c.ids) << c.text;
        // The 32-bit instantiation must give the same ids as the 64-bit one.
        const std::vector<int32_t> narrow(c.ids.begin(), c.ids.end());
        EXPECT_EQ(tokenizer.text_to_tokens<int32_t>(c.text), narrow) << c.text;
    }
    // The leading blank is encoded as a marker and trimmed again on decoding; the two byte tokens
    // of the accented letter join back into one character.
    EXPECT_EQ(tokenizer.tokens_to_text<int64_t>(tokenizer.text_to_tokens<int64_t>(" Hello w\xC3\xA9rld"), true),
              "Hello w\xC3\xA9rld");
}

TEST(BinTokenizerTest, WithoutAByteBlockItLogsAndMatchesLongest)
{
    std::vector<std::string> tokens;
    // The fillers take ids 0 to 96, which puts "a", "ab" and "abc" at 97, 98 and 99.
    for (int i = 0; i < 97; ++i)
        tokens.push_back("t" + std::to_string(i));
    for (const std::string &token : {std::string("a"), std::string("ab"), std::string("abc")})
        tokens.push_back(token);
    // Capturing starts before construction because the constructor writes the log line.
    testing::internal::CaptureStderr();
    const BinTokenizer tokenizer = fromBytes(records(tokens), BIN_TOKENIZER_ENCODING_BPE);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find(":build_merge_index(): No byte fallback block in this vocabulary, so it cannot be byte-pair "
                       "encoded; falling back to longest-match encoding.\n\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(tokenizer.encoding(), BIN_TOKENIZER_ENCODING_LONGEST_MATCH);
    EXPECT_EQ(tokenizer.byte_fallback_offset(), -1);
    // "abc" (99) is taken first, leaving "aba", which gives "ab" (98) and "a" (97).
    EXPECT_EQ(tokenizer.text_to_tokens<int32_t>("abcaba"), (std::vector<int32_t>{99, 98, 97}));
}

TEST(BinTokenizerTest, LongestMatch)
{
    const std::string m = kMarker;
    const std::vector<std::string> tokens{"", "h", "he", m + "he", "llo", "hello", "l", "o", "he", m};
    const BinTokenizer tokenizer = fromBytes(records(tokens), BIN_TOKENIZER_ENCODING_LONGEST_MATCH);
    struct Case {
        std::string text;
        std::vector<int32_t> ids;
    };
    // " hello" starts with a marker once converted, so marker+"he" (3) wins over the bare marker
    // (9), and "llo" (4) covers the rest.
    const Case cases[] = {
        {"hello", {5}}, {"hellol", {5, 6}}, {" hello", {3, 4}}, {"he", {2}}, // equal lengths: the lowest id
        {"", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tokenizer.text_to_tokens<int32_t>(c.text), c.ids) << c.text;

    // "he" matches, then nothing starts with "x"; the error lists just the bytes still unmatched,
    // and the same text goes to stderr.
    testing::internal::CaptureStderr();
    const std::string error = errorOf([&] { tokenizer.text_to_tokens<int32_t>("hex!"); });
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(error, "No match found for remaining bytes x! (0x78, 0x21, )");
    EXPECT_EQ(printed, error + "\n");
}

TEST(BinTokenizerTest, SpecialTokens)
{
    const std::vector<std::string> tokens = bpeVocabulary();
    const BinTokenizer tokenizer = fromBytes(records(tokens), BIN_TOKENIZER_ENCODING_BPE);
    // Found by its exact bytes; the encoder alone would split it into four byte tokens.
    EXPECT_EQ(tokenizer.text_to_special_token<int64_t>("</s>"), 2);
    EXPECT_EQ(tokenizer.text_to_special_token<int32_t>("<unk>"), 0);
    // No token holds a literal blank, so this one goes through the encoder, which merges it into a
    // single id.
    EXPECT_EQ(tokenizer.text_to_special_token<int32_t>(" Hello"), idOf(tokens, std::string(kMarker) + "Hello"));
    EXPECT_EQ(tokenizer.text_to_special_token<int32_t>("q"), 3 + 'q');

    testing::internal::CaptureStderr();
    // No merge joins these letters, so two byte tokens remain: 3 + 113 = 116 and 3 + 122 = 125.
    const std::string error = errorOf([&] { tokenizer.text_to_special_token<int32_t>("qz"); });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), error + "\n");
    EXPECT_EQ(error, "Expected 1 token, got 2 tokens (116, 125, ) for text qz");
    testing::internal::CaptureStderr();
    EXPECT_EQ(errorOf([&] { tokenizer.text_to_special_token<int32_t>(""); }),
              "Expected 1 token, got 0 tokens () for text ");
    testing::internal::GetCapturedStderr();
}

TEST(BinTokenizerTest, Decoding)
{
    const std::string m = kMarker;
    // "<>" is too short and "<a" has no closing bracket, so skipping special tokens must keep both
    // and drop only "<s>".
    const std::vector<std::string> tokens{m + "Hello", m + "world", "<s>", "<>", "<a", "", "\xC3", "\xA9", "\t" + m};
    const BinTokenizer tokenizer = fromBytes(records(tokens), BIN_TOKENIZER_ENCODING_LONGEST_MATCH);
    struct Case {
        std::vector<int64_t> ids;
        bool skip;
        std::string text;
    };
    // In {8, 0, 8} the markers become blanks before trimming, so tabs and blanks disappear
    // together from both ends.
    const Case cases[] = {
        {{0, 1}, false, "Hello world"},      {{2, 0, 3, 4}, true, "Hello<><a"}, {{2, 0}, false, "<s> Hello"},
        {{0, 6, 7}, false, "Hello\xC3\xA9"}, {{8, 0, 8}, false, "Hello"},       {{}, true, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tokenizer.tokens_to_text<int64_t>(c.ids, c.skip), c.text);
    // Id 5 lies inside the vocabulary but is an empty slot, which has its own error; -1 and 9 fall
    // outside ids 0 to 8 and raise std::out_of_range.
    EXPECT_EQ(errorOf([&] { tokenizer.tokens_to_text<int32_t>({0, 5}, false); }), "Invalid token 5");
    EXPECT_THROW(tokenizer.tokens_to_text<int64_t>({-1}, false), std::out_of_range);
    EXPECT_THROW(tokenizer.tokens_to_text<int32_t>({9}, false), std::out_of_range);
}

} // namespace
