// rv-make-models: writes the recognizer's test model folders (see ModelMaker.h).
//
//   rv-make-models OUT_DIR
//       OUT_DIR/random, OUT_DIR/tone and OUT_DIR/malformed/<case>/
//   rv-make-models --random DIR [--width C] [--conv-width C'] [--feed-forward F]
//                  [--vocabulary V] [--seed S]
//       one random model folder of that geometry (the others as in the tiny model)

#include "ModelMaker.h"

#include <charconv>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

namespace {

int usage()
{
    std::fputs("usage: rv-make-models OUT_DIR\n"
               "       rv-make-models --random DIR [--width C] [--conv-width C] [--feed-forward F]\n"
               "                      [--vocabulary V] [--seed S]\n",
               stderr);
    return 2;
}

// A whole decimal number of at least `least`.
bool parse(std::string_view text, std::uint64_t least, std::uint64_t &value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value >= least;
}

} // namespace

int main(int argc, char **argv)
{
    try {
        if (argc == 2 && argv[1][0] != '-' && argv[1][0] != '\0') {
            rv_models::write_test_folders(argv[1]);
            return 0;
        }
        if (argc < 3 || std::string_view(argv[1]) != "--random")
            return usage();
        rv_models::Geometry geometry;
        std::uint64_t seed = 0;
        for (int i = 3; i < argc; i += 2) {
            if (i + 1 >= argc)
                return usage();
            const std::string_view option = argv[i];
            std::uint64_t value = 0;
            const bool is_seed = option == "--seed";
            if (!parse(argv[i + 1], is_seed ? 0 : 1, value) || value > 0xFFFFFFFFu)
                return usage();
            if (option == "--width")
                geometry.width = std::int64_t(value);
            else if (option == "--conv-width")
                geometry.conv_width = std::int64_t(value);
            else if (option == "--feed-forward")
                geometry.feed_forward = std::int64_t(value);
            else if (option == "--vocabulary" && value >= 4)
                geometry.vocabulary = std::int64_t(value);
            else if (is_seed)
                seed = value;
            else
                return usage();
        }
        rv_models::write_random_folder(argv[2], geometry, std::uint32_t(seed));
        return 0;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "rv-make-models: %s\n", error.what());
        return 1;
    }
}
