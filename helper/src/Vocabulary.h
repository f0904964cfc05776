#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace ravlo::helper {

// The words the recogniser listens for. The pronunciation dictionary lists 135,000 words, but
// the search's cost grows with every word it has to keep apart, and the rarest half of them
// together make up a fraction of a percent of what people say. The vocabulary keeps the
// `count` words the language model finds most likely on their own (their unigram score), with
// every pronunciation the dictionary gives them; a word the language model does not know is
// never recognised anyway and is left out.
class Vocabulary {
public:
    // Reads the language model (any format pocketsphinx reads) and the dictionary (one word
    // and its phones a line, "word(2)" for another pronunciation). Throws std::runtime_error
    // when either cannot be read.
    static Vocabulary mostLikely(const std::filesystem::path &languageModel, const std::filesystem::path &dictionary,
                                 std::size_t count);

    // The kept lines of the dictionary, in its order.
    const std::vector<std::string> &lines() const { return lines_; }
    std::size_t words() const { return words_; }

    // Writes the lines as a new dictionary file that only this process can read; a name already
    // taken (a file or a link) is refused. A file it could not finish is removed.
    void writeTo(const std::filesystem::path &path) const;

private:
    std::vector<std::string> lines_;
    std::size_t words_ = 0;
};

} // namespace ravlo::helper
