/*
 * Wraps OpenSSL's block base64 functions with strict input checks and exact output sizes. decode()
 * has paddingOf() check the characters first, because its count is also needed to trim the decoded
 * bytes.
 */
#include "Base64.h"

#include "RequestError.h"

#include <openssl/evp.h>

#include <climits>

namespace ravlo::helper {
namespace {

bool inAlphabet(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// The number of "=" at the end, or -1 when the text breaks the alphabet or padding rules.
int paddingOf(std::string_view text)
{
    std::size_t padding = 0;
    // At most two "=" are taken as padding; a third, or one in the middle, fails the alphabet
    // check below.
    while (padding < text.size() && padding < 2 && text[text.size() - 1 - padding] == '=')
        ++padding;
    for (std::size_t i = 0; i + padding < text.size(); ++i) {
        if (!inAlphabet(text[i]))
            return -1;
    }
    return static_cast<int>(padding);
}

} // namespace

std::vector<std::uint8_t> Base64::decode(std::string_view text, std::string_view what)
{
    if (text.empty())
        return {};
    if (text.size() % 4 != 0)
        throw RequestError(std::string(what) + " is not base64: its length is not a multiple of 4");
    // The length is passed to EVP_DecodeBlock as an int.
    if (text.size() > static_cast<std::size_t>(INT_MAX))
        throw RequestError(std::string(what) + " is too long");
    const int padding = paddingOf(text);
    if (padding < 0)
        throw RequestError(std::string(what) + " is not base64: it holds a character outside the alphabet");
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3);
    // EVP_DecodeBlock skips whitespace at the ends, which paddingOf() has already refused, and
    // counts padding as zero bytes.
    const int written = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char *>(text.data()),
                                        static_cast<int>(text.size()));
    if (written < 0 || static_cast<std::size_t>(written) != bytes.size())
        throw RequestError(std::string(what) + " is not base64");
    // Drops those zero bytes: "TQ==" decodes to 3 bytes, and removing 2 leaves the single byte
    // "M".
    bytes.resize(bytes.size() - static_cast<std::size_t>(padding));
    return bytes;
}

std::string Base64::encode(const std::uint8_t *bytes, std::size_t size)
{
    if (size == 0)
        return {};
    // Four characters for each started group of 3 bytes: 4 bytes give 8. EVP_EncodeBlock also
    // writes a closing NUL, which lands on the string's own terminator.
    std::string text(4 * ((size + 2) / 3), '\0');
    // EVP_EncodeBlock takes an int length; callers encode at most a few tens of megabytes.
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(text.data()), bytes, static_cast<int>(size));
    text.resize(static_cast<std::size_t>(written));
    return text;
}

} // namespace ravlo::helper
