#pragma once

// The byte-level tokenizer of the transcriber library's models. Its vocabulary, "tokenizer.bin",
// stores every token as raw bytes in id order, with no header and no merge list; record k is
// token id k:
//   one byte b: 0 is an empty slot; 1-127 is the token's length; 128 or more is followed by a
//   second byte n and the length is n * 128 + (b - 128) (0x80 0x00 is an empty slot too);
//   then the token's bytes (UTF-8 with the space marker for blanks, special tokens between
//   angle brackets, or single raw bytes).
//
// Two encoders work over the vocabulary:
// - byte-pair encoding (BIN_TOKENIZER_ENCODING_BPE): one-character pieces are merged pair by
//   pair, the pair with the lowest token id first, and anything unknown falls back to the
//   256 single-byte tokens of the vocabulary's byte block (ids byte_fallback_offset() to
//   byte_fallback_offset() + 255). Without a byte block it logs once and falls back to:
// - greedy longest match (BIN_TOKENIZER_ENCODING_LONGEST_MATCH, and any other value).
// Decoding joins token bytes, optionally drops special tokens ("<...>" of 3 bytes or more),
// turns the space marker into blanks and trims blanks and tabs at both ends.
//
// Every operation exists for 32-bit and 64-bit ids (tokens_to_text<int64_t>(ids, true)).
// Failures raise std::runtime_error; decoding an id outside the vocabulary raises
// std::out_of_range. Thread safety: complete when constructed and read-only afterwards; any
// number of threads may encode and decode with one tokenizer at once.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

enum BinTokenizerEncoding {
    BIN_TOKENIZER_ENCODING_LONGEST_MATCH = 0,
    BIN_TOKENIZER_ENCODING_BPE = 1,
};

class BinTokenizer {
public:
    // Reads the vocabulary from the file at `path`. `space_marker` is a non-empty string that
    // must outlive the tokenizer (it is not copied, nor freed).
    BinTokenizer(const char *path, const char *space_marker, BinTokenizerEncoding encoding);
    // Reads it from `size` bytes at `data`, which are copied and may be released afterwards.
    BinTokenizer(const uint8_t *data, size_t size, const char *space_marker, BinTokenizerEncoding encoding);

    // With the encoder in force: text_to_tokens_bpe or text_to_tokens_longest_match.
    template <typename Id> std::vector<Id> text_to_tokens(const std::string &text) const;
    template <typename Id> std::vector<Id> text_to_tokens_bpe(const std::string &text) const;
    template <typename Id> std::vector<Id> text_to_tokens_longest_match(const std::string &text) const;
    // The id of the token whose bytes are exactly `text`, else the one id the encoder gives;
    // raises "Expected 1 token, got N tokens (...) for text <text>" otherwise.
    template <typename Id> Id text_to_special_token(const std::string &text) const;
    template <typename Id> std::string tokens_to_text(const std::vector<Id> &ids, bool skip_special) const;

    // The vocabulary; the index is the token id, an empty string an empty slot.
    const std::vector<std::string> &tokens() const { return tokens_; }
    // The encoder in force, which is longest match when a byte-pair vocabulary has no byte block.
    BinTokenizerEncoding encoding() const { return encoding_; }
    // The id of the byte block's token for 0x00; -1 when there is none.
    int32_t byte_fallback_offset() const { return byte_fallback_offset_; }

private:
    void read_file(const char *path);
    void read_memory(const uint8_t *data, size_t size);
    void build_first_byte_index();
    void build_merge_index();
    std::string with_space_markers(const std::string &text) const;

    std::vector<std::string> tokens_;
    const char *space_marker_;
    std::array<std::vector<int>, 256> first_byte_index_;
    BinTokenizerEncoding encoding_;
    int32_t byte_fallback_offset_ = -1;
    std::unordered_map<std::string, int> merge_index_;
};
