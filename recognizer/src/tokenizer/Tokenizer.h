#pragma once

// The acoustic model's output vocabulary, read from "tokenizer.json" in the model folder.
//
// Token texts mark the start of a word with U+2581 (the word marker, bytes E2 96 81); a raw byte
// is a token written '<0x' hexadecimal digits '>' (a byte token). The vocabulary has V entries,
// V = 1 + the largest id it names; ids it does not name have the empty text.
//
// Built once by load() and read-only afterwards: any number of threads may use one tokenizer at
// once.

#include "Result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tokenizer {

class Tokenizer {
public:
    // Ids beyond this many unnamed entries past the named ones are refused by load(): a
    // vocabulary names almost every id, and a stray huge id must not make the table that large.
    static constexpr std::size_t unnamed_allowance = 4096;

    // Reads model_dir/"tokenizer.json". Fails with the file system's message, the JSON reader's
    // message, "tokenizer.json has no vocabulary", or, for an id far beyond the vocabulary's
    // size, "tokenizer.json names id N but has only M tokens".
    static rv::Result<Tokenizer> load(const std::string &model_dir);
    // The same from the document's text (`json`); the failures are those of load() after reading.
    static rv::Result<Tokenizer> parse(std::string_view json);

    // V: 1 + the largest id of the vocabulary.
    std::size_t size() const { return texts.size(); }
    // The text of `id` (< size()); empty for ids the vocabulary does not name.
    const std::string &text(std::size_t id) const { return texts[id]; }

    // decode_capitalising(ids, {}).
    std::string decode(const std::vector<std::int32_t> &ids) const;
    // The text of `ids`: ids outside [0, V) and special ids are skipped, byte tokens give their
    // byte, the word marker becomes a space; where flags[i] is true the first letter of token i
    // is upper-cased (flags may be shorter than ids). Invalid UTF-8 becomes U+FFFD; the result is
    // trimmed of white space.
    std::string decode_capitalising(const std::vector<std::int32_t> &ids, const std::vector<bool> &flags) const;
    // True when `id` is in range and its text is the word marker followed by a letter or digit.
    bool starts_word(std::int32_t id) const;
    // True when `id` is in range and its text holds no letter or digit (the empty text too).
    bool is_mark(std::int32_t id) const;
    // The lowest id whose text is `text`.
    std::optional<std::int32_t> id(std::string_view text) const;
    // The ids of `text` by byte-pair merging; unknown pieces are spelt as byte tokens.
    std::vector<std::int32_t> encode(std::string_view text) const;

private:
    struct PairHash {
        std::size_t operator()(const std::pair<std::string, std::string> &pair) const;
    };

    friend class Loader;

    Tokenizer() = default;
    bool in_range(std::int32_t id) const { return id >= 0 && static_cast<std::size_t>(id) < texts.size(); }
    std::vector<std::string> merge_symbols(std::vector<std::string> symbols) const;
    void append_symbol_ids(const std::string &symbol, std::vector<std::int32_t> &ids) const;

    std::vector<std::string> texts;
    std::vector<bool> special;
    std::unordered_map<std::string, std::int32_t> by_text;
    std::unordered_map<std::pair<std::string, std::string>, std::uint32_t, PairHash> merges;
};

} // namespace tokenizer
