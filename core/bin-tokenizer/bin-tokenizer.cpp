/*
 * Turns text into vocabulary ids and back, over a binary token list in which a token's position is
 * its id. Construction loads the list from a file or from memory, then builds the lookup by first
 * byte that both longest-match encoding and exact token search use, and for byte-pair encoding
 * also a map of mergeable tokens. Both encoders first swap spaces for the marker the caller gave,
 * and decoding swaps them back. The encoding chosen at construction can change there: a vocabulary
 * without a byte block drops to longest match. Malformed data, text that cannot be encoded and
 * unusable ids end in exceptions.
 */
#include "bin-tokenizer.h"

#include "debug-utils.h"
#include "file-utils.h"
#include "string-utils.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

constexpr size_t kByteBlockSize = 256;

// Writes `message` and a newline to standard error and raises it.
[[noreturn]] void print_and_raise(const std::string &message)
{
    std::fprintf(stderr, "%s\n", message.c_str());
    throw std::runtime_error(message);
}

// One piece per UTF-8 character, judged by the lead byte alone; never past the end.
std::vector<std::string> character_pieces(const std::string &text)
{
    std::vector<std::string> pieces;
    for (size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        size_t length = 1;
        // The high bits of the lead byte give the length: 0xE2 masked with 0xF0 is 0xE0, so three
        // bytes. ASCII, stray continuation bytes and other patterns keep length 1, so the loop
        // still moves on.
        if ((lead & 0xE0) == 0xC0)
            length = 2;
        else if ((lead & 0xF0) == 0xE0)
            length = 3;
        else if ((lead & 0xF8) == 0xF0)
            length = 4;
        // A text that ends two bytes into a three-byte character gives a last piece of two bytes.
        length = std::min(length, text.size() - at);
        pieces.push_back(text.substr(at, length));
        at += length;
    }
    return pieces;
}

} // namespace

BinTokenizer::BinTokenizer(const char *path, const char *space_marker, BinTokenizerEncoding encoding)
    : space_marker_(space_marker), encoding_(encoding)
{
    // The tokens must be loaded first, since both index builders read them.
    read_file(path);
    build_first_byte_index();
    if (encoding_ == BIN_TOKENIZER_ENCODING_BPE)
        build_merge_index();
}

BinTokenizer::BinTokenizer(const uint8_t *data, size_t size, const char *space_marker, BinTokenizerEncoding encoding)
    : space_marker_(space_marker), encoding_(encoding)
{
    read_memory(data, size);
    build_first_byte_index();
    if (encoding_ == BIN_TOKENIZER_ENCODING_BPE)
        build_merge_index();
}

void BinTokenizer::read_file(const char *path)
{
    // The owning pointer closes the file on each way out, including when a read below throws.
    std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(path, "rb"), &std::fclose);
    if (!file) {
        const std::string message = "Failed to open tokenizer file at " + std::string(path);
        std::perror(message.c_str());
        throw std::runtime_error(message);
    }
    for (int first; (first = std::fgetc(file.get())) != EOF;) {
        size_t length = static_cast<size_t>(first);
        // A length under 128 takes one byte. With the high bit set, the low seven bits are the
        // remainder and the next byte counts 128s: 0x85 0x02 means 2 * 128 + 5 = 261.
        if (first & 0x80) {
            unsigned char second = 0;
            fread_exact(&second, 1, 1, file.get(), "tokenizer length byte");
            length = static_cast<size_t>(second) * 128 + static_cast<size_t>(first - 128);
        }
        std::string token(length, '\0');
        fread_exact(token.data(), 1, length, file.get(), "tokenizer token bytes");
        // A token of length zero is kept too, because dropping it would shift the ids of those
        // after it.
        tokens_.push_back(std::move(token));
    }
    if (tokens_.empty())
        throw std::runtime_error("No tokens found in tokenizer file '" + std::string(path) + "'");
}

// Reads the same layout as read_file, but checks bounds itself before each access. Non-empty input
// either yields at least one token or throws, so no check for an empty list follows the loop.
void BinTokenizer::read_memory(const uint8_t *data, size_t size)
{
    if (!data || size == 0)
        throw std::runtime_error("Tokenizer data is nullptr or empty");
    for (size_t at = 0; at < size;) {
        const uint8_t first = data[at++];
        size_t length = first;
        if (first & 0x80) {
            if (at >= size)
                throw std::runtime_error("Truncated tokenizer data: missing length byte at offset " +
                                         std::to_string(at));
            length = static_cast<size_t>(data[at++]) * 128 + (first - 128u);
        }
        // Comparing with the bytes left, rather than adding length to the offset, cannot overflow,
        // as the offset never exceeds size here.
        if (length > size - at)
            throw std::runtime_error("Truncated tokenizer data: token of " + std::to_string(length) +
                                     " bytes at offset " + std::to_string(at) + " exceeds input size " +
                                     std::to_string(size));
        tokens_.emplace_back(reinterpret_cast<const char *>(data + at), length);
        at += length;
    }
}

// Ids go into each bucket in ascending order, which lets the searches settle equal tokens on the
// lowest id. Empty tokens have no first byte and stay out, so longest match cannot pick one and
// stall.
void BinTokenizer::build_first_byte_index()
{
    for (size_t id = 0; id < tokens_.size(); ++id) {
        if (!tokens_[id].empty())
            first_byte_index_[static_cast<unsigned char>(tokens_[id][0])].push_back(static_cast<int>(id));
    }
}

// Looks for the first run of 256 one-byte tokens with values 0 to 255 in order. Only tokens after
// that run become merge candidates; those before it, and the byte tokens themselves, are not in
// the map.
void BinTokenizer::build_merge_index()
{
    byte_fallback_offset_ = -1;
    for (size_t i = 0; i + kByteBlockSize <= tokens_.size(); ++i) {
        bool block = true;
        for (size_t b = 0; b < kByteBlockSize && block; ++b)
            block = tokens_[i + b].size() == 1 && static_cast<unsigned char>(tokens_[i + b][0]) == b;
        if (block) {
            byte_fallback_offset_ = static_cast<int32_t>(i);
            break;
        }
    }
    if (byte_fallback_offset_ < 0) {
        LUMO_LOG("No byte fallback block in this vocabulary, so it cannot be byte-pair encoded; falling back to "
                 "longest-match encoding.\n");
        encoding_ = BIN_TOKENIZER_ENCODING_LONGEST_MATCH;
        return;
    }
    const size_t first = static_cast<size_t>(byte_fallback_offset_) + kByteBlockSize;
    // The load factor is set before the reserve, which sizes the table by it, so filling the map
    // needs no rehash.
    merge_index_.max_load_factor(1.0f);
    merge_index_.reserve(tokens_.size() - first);
    for (size_t id = first; id < tokens_.size(); ++id) {
        if (!tokens_[id].empty())
            merge_index_.emplace(tokens_[id], static_cast<int>(id)); // the lower id of equal tokens stays
    }
}

// Text that already holds the marker is not escaped, so it decodes to a space.
std::string BinTokenizer::with_space_markers(const std::string &text) const
{
    return replace_all(text, " ", space_marker_);
}

// The byte-pair branch runs only if build_merge_index found its block, so the fallback offset is
// valid there.
template <typename Id> std::vector<Id> BinTokenizer::text_to_tokens(const std::string &text) const
{
    if (encoding_ == BIN_TOKENIZER_ENCODING_BPE)
        return text_to_tokens_bpe<Id>(text);
    return text_to_tokens_longest_match<Id>(text);
}

// Each round scans all neighbouring pairs and joins the one whose combined token has the lowest
// id, so the id serves as merge priority. With "ab" as 300 and "bc" as 290, "abc" becomes "a" and
// "bc", which join in the next round only if "abc" is a token as well.
template <typename Id> std::vector<Id> BinTokenizer::text_to_tokens_bpe(const std::string &text) const
{
    std::vector<std::string> pieces = character_pieces(with_space_markers(text));
    while (pieces.size() >= 2 && !merge_index_.empty()) {
        size_t best = pieces.size();
        int best_id = 0;
        for (size_t i = 0; i + 1 < pieces.size(); ++i) {
            const auto found = merge_index_.find(pieces[i] + pieces[i + 1]);
            // The strict comparison leaves a tie with the leftmost pair; best equal to the piece
            // count means no pair found yet.
            if (found != merge_index_.end() && (best == pieces.size() || found->second < best_id)) {
                best = i;
                best_id = found->second;
            }
        }
        if (best == pieces.size())
            break;
        pieces[best] += pieces[best + 1];
        pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(best) + 1);
    }
    std::vector<Id> ids;
    for (const std::string &piece : pieces) {
        if (const auto found = merge_index_.find(piece); found != merge_index_.end()) {
            ids.push_back(static_cast<Id>(found->second));
            continue;
        }
        // A piece outside the map is spelled out byte by byte: with the block at id 3, the byte 65
        // becomes id 68.
        for (const char byte : piece)
            ids.push_back(static_cast<Id>(byte_fallback_offset_ + static_cast<unsigned char>(byte)));
    }
    return ids;
}

// Greedy: takes the longest token that fits at each position and does not go back, so it throws
// when a choice leaves a remainder that no token starts, even if a shorter one would have worked.
template <typename Id> std::vector<Id> BinTokenizer::text_to_tokens_longest_match(const std::string &text) const
{
    const std::string bytes = with_space_markers(text);
    std::vector<Id> ids;
    for (size_t at = 0; at < bytes.size();) {
        int best = -1;
        size_t best_length = 0;
        for (const int id : first_byte_index_[static_cast<unsigned char>(bytes[at])]) {
            const std::string &token = tokens_[static_cast<size_t>(id)];
            // Requiring a strictly longer token keeps the lowest id among duplicates.
            if (token.size() > best_length && token.size() <= bytes.size() - at &&
                bytes.compare(at, token.size(), token) == 0) {
                best = id;
                best_length = token.size();
            }
        }
        if (best < 0) {
            std::string message = "No match found for remaining bytes " + bytes.substr(at) + " (";
            for (size_t i = at; i < bytes.size(); ++i) {
                char hex[8];
                std::snprintf(hex, sizeof(hex), "0x%02X, ", static_cast<unsigned char>(bytes[i]));
                message += hex;
            }
            print_and_raise(message + ")");
        }
        ids.push_back(static_cast<Id>(best));
        at += best_length;
    }
    return ids;
}

// Compares the raw text with whole tokens before encoding, because byte-pair merging cannot
// produce tokens that stand before the byte block. Otherwise the text must encode to exactly one
// id; empty text gives none and throws.
template <typename Id> Id BinTokenizer::text_to_special_token(const std::string &text) const
{
    if (!text.empty()) {
        for (const int id : first_byte_index_[static_cast<unsigned char>(text[0])]) {
            if (tokens_[static_cast<size_t>(id)] == text)
                return static_cast<Id>(id);
        }
    }
    const std::vector<Id> ids = text_to_tokens<Id>(text);
    if (ids.size() == 1)
        return ids[0];
    std::string message = "Expected 1 token, got " + std::to_string(ids.size()) + " tokens (";
    for (const Id id : ids)
        message += std::to_string(id) + ", ";
    print_and_raise(message + ") for text " + text);
}

template <typename Id> std::string BinTokenizer::tokens_to_text(const std::vector<Id> &ids, bool skip_special) const
{
    std::string bytes;
    for (const Id id : ids) {
        // A negative id becomes a huge index, which the checked access refuses as well.
        const std::string &token = tokens_.at(static_cast<size_t>(id));
        if (token.empty())
            throw std::runtime_error("Invalid token " + std::to_string(id));
        // The size check keeps a literal "<>" in the output.
        if (skip_special && token.size() >= 3 && token.front() == '<' && token.back() == '>')
            continue;
        bytes += token;
    }
    // Markers are replaced after joining, so one spread over several byte tokens is still
    // recognised.
    return trim(replace_all(bytes, space_marker_, " "), " \t");
}

// The template bodies live in this source, so other sources can link only against the id types
// instantiated here.
template std::vector<int32_t> BinTokenizer::text_to_tokens<int32_t>(const std::string &) const;
template std::vector<int64_t> BinTokenizer::text_to_tokens<int64_t>(const std::string &) const;
template std::vector<int32_t> BinTokenizer::text_to_tokens_bpe<int32_t>(const std::string &) const;
template std::vector<int64_t> BinTokenizer::text_to_tokens_bpe<int64_t>(const std::string &) const;
template std::vector<int32_t> BinTokenizer::text_to_tokens_longest_match<int32_t>(const std::string &) const;
template std::vector<int64_t> BinTokenizer::text_to_tokens_longest_match<int64_t>(const std::string &) const;
template int32_t BinTokenizer::text_to_special_token<int32_t>(const std::string &) const;
template int64_t BinTokenizer::text_to_special_token<int64_t>(const std::string &) const;
template std::string BinTokenizer::tokens_to_text<int32_t>(const std::vector<int32_t> &, bool) const;
template std::string BinTokenizer::tokens_to_text<int64_t>(const std::vector<int64_t> &, bool) const;
