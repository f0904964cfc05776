/*
 * Turns token ids into text and text into token ids, using the vocabulary, special flags and merge
 * list of a parsed JSON document. Loading fills the tables in a fixed order, because the text
 * table's size bounds the ids accepted after it. Decoding gathers raw bytes from all the tokens
 * before it interprets them as UTF-8. Encoding puts a marker before each word, splits the result
 * into characters, joins neighbours by merge rank and looks up what remains, falling back to byte
 * tokens.
 */
#include "Tokenizer.h"

#include "JsonNumbers.h"

#include "ReadFile.h"
#include "Unicode.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <functional>
#include <limits>

namespace tokenizer {

namespace {

using nlohmann::json;

// Three bytes long, which is why starts_word() compares the text size with 3.
constexpr std::string_view word_marker = "\xE2\x96\x81";

using rv::non_negative_integer;

// The byte of a byte token: '<0x', an optional '+', one or more hexadecimal digits of a value
// below 256 (leading zeros allowed), '>'.
std::optional<unsigned char> byte_token(std::string_view text)
{
    // Five characters are the shortest form: the three-character prefix, one digit and the closing
    // bracket.
    if (text.size() < 5 || !text.starts_with("<0x") || !text.ends_with(">"))
        return std::nullopt;
    // Drops three characters in front and one behind: "<0x0A>" leaves "0A", which gives 10.
    std::string_view digits = text.substr(3, text.size() - 4);
    if (digits.starts_with('+'))
        digits.remove_prefix(1);
    // "<0x+>" passes the length test but has no digit left after the sign.
    if (digits.empty())
        return std::nullopt;
    unsigned value = 0;
    for (const char c : digits) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return std::nullopt;
        value = value * 16 + digit;
        // Checked after each digit, so a long digit string is refused before the value can
        // overflow, while leading zeros do no harm.
        if (value > 0xFF)
            return std::nullopt;
    }
    return static_cast<unsigned char>(value);
}

std::string replace_word_markers(std::string_view text)
{
    std::string piece;
    piece.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        // Comparing at each byte is enough: in valid UTF-8 the marker's first byte cannot occur
        // inside another character.
        if (text.substr(at).starts_with(word_marker)) {
            piece += ' ';
            at += word_marker.size();
        } else {
            piece += text[at++];
        }
    }
    return piece;
}

// `piece` with its first letter upper-cased; unchanged when it has none.
std::string capitalise(const std::string &piece)
{
    for (std::size_t at = 0; at < piece.size();) {
        const std::size_t start = at;
        // next() moves `at` past the character, so `start` and `at` enclose it. For " hello" the
        // space is passed over and the result is " Hello". The upper-case form may have a
        // different byte length, as it is spliced in and not written over the old one.
        const char32_t c = unicode::next(piece, at);
        if (unicode::is_alphabetic(c))
            return piece.substr(0, start) + unicode::to_upper(c) + piece.substr(at);
    }
    return piece;
}

bool has_alphanumeric(std::string_view text)
{
    for (std::size_t at = 0; at < text.size();) {
        if (unicode::is_alphanumeric(unicode::next(text, at)))
            return true;
    }
    return false;
}

} // namespace

// Builds a tokenizer from a parsed "tokenizer.json"; every member it does not name is ignored.
class Loader {
public:
    // The vocabulary comes first because it sizes `texts`, which the special flags and the text
    // lookup depend on. A document that is not an object is already refused here, so
    // read_special() can search it directly. Missing or malformed merges are no failure and leave
    // the merge table empty.
    static rv::Result<Tokenizer> build(const json &document)
    {
        const json *vocab = member(document, "model", "vocab");
        if (vocab == nullptr || !vocab->is_object())
            return rv::Error{"tokenizer.json has no vocabulary"};
        Tokenizer tokenizer;
        if (auto refused = read_vocabulary(*vocab, tokenizer))
            return *refused;
        read_special(document, tokenizer);
        // Ids without a name share the empty text, and the later one overwrites the earlier, so
        // that entry ends up with the largest such id.
        for (std::size_t i = 0; i < tokenizer.texts.size(); ++i)
            tokenizer.by_text[tokenizer.texts[i]] = static_cast<std::int32_t>(i);
        if (const json *merges = member(document, "model", "merges"); merges != nullptr && merges->is_array())
            read_merges(*merges, tokenizer);
        return tokenizer;
    }

private:
    // The result points into `document` and is valid only as long as the document is. A missing or
    // non-object outer member gives nullptr, as a missing inner one does.
    static const json *member(const json &document, const char *outer, const char *inner)
    {
        if (!document.is_object())
            return nullptr;
        const auto found = document.find(outer);
        if (found == document.end() || !found->is_object())
            return nullptr;
        const auto within = found->find(inner);
        return within == found->end() ? nullptr : &*within;
    }

    // V = 1 + the largest id, refused (before anything is allocated) when the ids not named
    // would outnumber the named ones by more than the allowance.
    static std::optional<rv::Error> read_vocabulary(const json &vocab, Tokenizer &tokenizer)
    {
        std::uint64_t largest = 0;
        std::size_t named = 0;
        for (const auto &[text, value] : vocab.items()) {
            if (const auto id = non_negative_integer(value)) {
                largest = std::max(largest, *id);
                ++named;
            }
        }
        // For ids 0, 1, 2 and 9 the size is 10 with 4 named, so 6 are unnamed. With the largest
        // 64-bit id the sum wraps to 0 and passes the first test below; the limit on `largest`
        // then refuses it.
        const std::uint64_t size = named == 0 ? 1 : largest + 1;
        if (size > named + Tokenizer::unnamed_allowance ||
            largest > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
            return rv::Error{"tokenizer.json names id " + std::to_string(largest) + " but has only " +
                             std::to_string(named) + " tokens"};
        }
        tokenizer.texts.assign(static_cast<std::size_t>(size), std::string());
        // Skips the same entries as the first pass, so each id used as an index here has been
        // counted in `largest` and lies within `texts`.
        for (const auto &[text, value] : vocab.items()) {
            if (const auto id = non_negative_integer(value))
                tokenizer.texts[static_cast<std::size_t>(*id)] = text;
        }
        return std::nullopt;
    }

    static void read_special(const json &document, Tokenizer &tokenizer)
    {
        tokenizer.special.assign(tokenizer.texts.size(), false);
        const auto added = document.find("added_tokens");
        if (added == document.end() || !added->is_array())
            return;
        for (const json &token : *added) {
            if (!token.is_object())
                continue;
            const auto id = token.find("id");
            const auto special = token.find("special");
            if (id == token.end() || special == token.end() || !special->is_boolean() || !special->get<bool>())
                continue;
            // An added token whose id lies outside the vocabulary is ignored; the tables do not
            // grow for it.
            if (const auto value = non_negative_integer(*id); value && *value < tokenizer.texts.size())
                tokenizer.special[static_cast<std::size_t>(*value)] = true;
        }
    }

    // Element i of the list, when it is a pair, has rank i; a pair seen again keeps its first rank.
    static void read_merges(const json &merges, Tokenizer &tokenizer)
    {
        // A skipped element still uses up its rank, so the remaining pairs keep their positions in
        // the list.
        for (std::size_t rank = 0; rank < merges.size(); ++rank) {
            const json &element = merges[rank];
            std::pair<std::string, std::string> pair;
            if (element.is_string()) {
                const auto &text = element.get_ref<const std::string &>();
                // Splits at the first space only: "a b c" becomes the pair "a" and "b c".
                const auto space = text.find(' ');
                if (space == std::string::npos)
                    continue;
                pair = {text.substr(0, space), text.substr(space + 1)};
            } else if (element.is_array() && element.size() >= 2 && element[0].is_string() && element[1].is_string()) {
                pair = {element[0].get<std::string>(), element[1].get<std::string>()};
            } else {
                continue;
            }
            tokenizer.merges.try_emplace(std::move(pair), static_cast<std::uint32_t>(rank));
        }
    }
};

std::size_t Tokenizer::PairHash::operator()(const std::pair<std::string, std::string> &pair) const
{
    const std::size_t left = std::hash<std::string>{}(pair.first);
    const std::size_t right = std::hash<std::string>{}(pair.second);
    // The two halves are mixed unevenly so that swapped pairs get different hashes as a rule; a
    // plain XOR would give ("a", "b") and ("b", "a") the same one.
    return left ^ (right + 0x9E3779B97F4A7C15ull + (left << 6) + (left >> 2));
}

rv::Result<Tokenizer> Tokenizer::load(const std::string &model_dir)
{
    auto content = rv::read_file(model_dir + "/tokenizer.json");
    if (!content)
        return rv::Error{content.error()};
    return parse(content.value());
}

rv::Result<Tokenizer> Tokenizer::parse(std::string_view json_text)
{
    json document;
    // The JSON library reports malformed text by throwing, and failures have to leave as values.
    // The loader stays outside the try block because it checks the type of a value before reading
    // it.
    try {
        document = json::parse(json_text);
    } catch (const json::exception &error) {
        return rv::Error{error.what()};
    }
    return Loader::build(document);
}

std::string Tokenizer::decode(const std::vector<std::int32_t> &ids) const
{
    // Empty flags capitalise nothing.
    return decode_capitalising(ids, {});
}

std::string Tokenizer::decode_capitalising(const std::vector<std::int32_t> &ids, const std::vector<bool> &flags) const
{
    // One character may be spread over several byte tokens: "<0xC3>" and "<0xA9>" together form
    // "é". Converting each token on its own would destroy it, so the conversion waits until all
    // bytes are there.
    std::string bytes;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const std::int32_t id = ids[i];
        // The range test has to come first, as it guards the index into `special`. Ids out of
        // range and special tokens add nothing to the text.
        if (!in_range(id) || special[static_cast<std::size_t>(id)])
            continue;
        const std::string &text = texts[static_cast<std::size_t>(id)];
        if (const auto byte = byte_token(text)) {
            bytes += static_cast<char>(*byte);
            continue;
        }
        const std::string piece = replace_word_markers(text);
        // flags[i] belongs to ids[i], and skipped ids keep their place in the count. A flag list
        // shorter than the ids leaves the rest unchanged.
        bytes += i < flags.size() && flags[i] ? capitalise(piece) : piece;
    }
    // Trimming removes the space that the first word's marker turned into.
    return std::string(unicode::trim(unicode::from_bytes_lossy(bytes)));
}

bool Tokenizer::starts_word(std::int32_t id) const
{
    if (!in_range(id))
        return false;
    const std::string_view text = texts[static_cast<std::size_t>(id)];
    // The marker alone does not start a word, nor does a marker followed by punctuation.
    if (text.size() <= 3 || !text.starts_with(word_marker))
        return false;
    std::size_t at = word_marker.size();
    return unicode::is_alphanumeric(unicode::next(text, at));
}

bool Tokenizer::is_mark(std::int32_t id) const
{
    // An unnamed id has an empty text and therefore counts as a mark. A byte token such as
    // "<0x0A>" does not, because its spelling contains letters and digits.
    return in_range(id) && !has_alphanumeric(texts[static_cast<std::size_t>(id)]);
}

std::optional<std::int32_t> Tokenizer::id(std::string_view text) const
{
    // Scans from the front and returns the smallest id with this text, whereas `by_text` holds the
    // largest when several share one.
    const auto found = std::find(texts.begin(), texts.end(), text);
    if (found == texts.end())
        return std::nullopt;
    return static_cast<std::int32_t>(found - texts.begin());
}

// " hello  world " becomes "▁hello▁world", then twelve one-character symbols, which the merges
// join before the ids are looked up. Runs of white space count as one break.
std::vector<std::int32_t> Tokenizer::encode(std::string_view text) const
{
    // '▁word▁word': the words of the trimmed text, each behind one word marker.
    std::string marked;
    const std::string_view trimmed = unicode::trim(text);
    bool in_word = false;
    for (std::size_t at = 0; at < trimmed.size();) {
        const std::size_t start = at;
        const char32_t c = unicode::next(trimmed, at);
        if (unicode::is_white_space(c)) {
            in_word = false;
            continue;
        }
        if (!in_word)
            marked += word_marker;
        in_word = true;
        marked.append(trimmed.substr(start, at - start));
    }
    // Empty or blank text is encoded as a single marker, so there is at least one symbol to look
    // up.
    if (marked.empty())
        marked = word_marker;

    std::vector<std::string> symbols;
    for (std::size_t at = 0; at < marked.size();) {
        const std::size_t start = at;
        // Advances by a whole character, so a multi-byte one stays in one symbol.
        unicode::next(marked, at);
        symbols.push_back(marked.substr(start, at - start));
    }
    std::vector<std::int32_t> ids;
    for (const std::string &symbol : merge_symbols(std::move(symbols)))
        append_symbol_ids(symbol, ids);
    return ids;
}

// Each round joins the one adjacent pair with the lowest rank, and the joined symbol can take part
// in the next round. With ("b", "c") at rank 0 and ("a", "b") at rank 1, the symbols a, b, c
// become a, bc; the second rule then no longer applies. The loop ends because each round removes a
// symbol or stops.
std::vector<std::string> Tokenizer::merge_symbols(std::vector<std::string> symbols) const
{
    while (symbols.size() > 1) {
        std::optional<std::size_t> best;
        std::uint32_t best_rank = 0;
        for (std::size_t i = 0; i + 1 < symbols.size(); ++i) {
            const auto found = merges.find({symbols[i], symbols[i + 1]});
            // The strict comparison makes the leftmost pair win when the same pair occurs more
            // than once.
            if (found != merges.end() && (!best || found->second < best_rank)) {
                best = i;
                best_rank = found->second;
            }
        }
        if (!best)
            break;
        symbols[*best] += symbols[*best + 1];
        symbols.erase(symbols.begin() + static_cast<std::ptrdiff_t>(*best) + 1);
    }
    return symbols;
}

// A symbol missing from the vocabulary is spelled out byte by byte: "é" looks up "<0xC3>" and then
// "<0xA9>". A byte without a token of its own adds no id.
void Tokenizer::append_symbol_ids(const std::string &symbol, std::vector<std::int32_t> &ids) const
{
    if (const auto found = by_text.find(symbol); found != by_text.end()) {
        ids.push_back(found->second);
        return;
    }
    static constexpr char hex[] = "0123456789ABCDEF";
    for (const char c : symbol) {
        // char may be signed, and a negative value would give a negative index into the digit
        // table.
        const auto byte = static_cast<unsigned char>(c);
        const std::string name = std::string("<0x") + hex[byte >> 4] + hex[byte & 0xF] + ">";
        if (const auto found = by_text.find(name); found != by_text.end())
            ids.push_back(found->second);
    }
}

} // namespace tokenizer
