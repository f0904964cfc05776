// Any bytes as "tokenizer.json": the loader either refuses them or gives a vocabulary that
// decodes, encodes and answers the decoder's questions for every id without a fault; encoding
// gives only ids of the vocabulary.

#include "Tokenizer.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const auto loaded = tokenizer::Tokenizer::parse(text);
    if (!loaded)
        return 0;
    const tokenizer::Tokenizer &t = loaded.value();

    std::vector<std::int32_t> ids{-1, static_cast<std::int32_t>(t.size())};
    std::vector<bool> flags;
    for (std::size_t id = 0; id < t.size(); ++id) {
        ids.push_back(static_cast<std::int32_t>(id));
        flags.push_back(id % 2 == 0);
        (void)t.starts_word(static_cast<std::int32_t>(id));
        (void)t.is_mark(static_cast<std::int32_t>(id));
    }
    (void)t.decode_capitalising(ids, flags);
    (void)t.decode(ids);

    for (const std::string_view piece : {text.substr(0, 64), text.substr(size / 2, 64)}) {
        for (const std::int32_t id : t.encode(piece)) {
            if (id < 0 || static_cast<std::size_t>(id) >= t.size())
                __builtin_trap();
        }
        (void)t.id(piece);
    }
    return 0;
}
