/*
 * Cuts a pronunciation dictionary down to its most probable words and writes the result as a new
 * file. mostLikely reads the lines, scores each distinct head word with the language model, keeps
 * the best ones and then goes over the lines again to pick those whose head word was kept. The
 * second pass is what preserves dictionary order and brings along the alternative pronunciations.
 * writeTo puts the kept lines on disk and reports failures as exceptions.
 */
#include "Vocabulary.h"

#include <sphinxbase/logmath.h>
#include <sphinxbase/ngram_model.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <unordered_set>

namespace ravlo::helper {

namespace fs = std::filesystem;

namespace {

// The word a dictionary line is about: "read(2) R EH D" is about "read".
std::string headWord(const std::string &line)
{
    // For "read(2) R EH D" the blank at 7 gives "read(2)", and the bracket at 4 cuts that to
    // "read". A line without a blank is taken whole.
    const std::size_t end = line.find_first_of(" \t");
    std::string word = line.substr(0, end);
    const std::size_t variant = word.find('(');
    if (variant != std::string::npos)
        word.resize(variant);
    return word;
}

// Owns both handles and frees them on each way out of mostLikely, also when it throws. Null
// members are skipped, so a setup that failed halfway is released correctly. A copy would free the
// same handles twice.
struct LanguageModel {
    logmath_t *logmath = nullptr;
    ngram_model_t *model = nullptr;
    ~LanguageModel()
    {
        if (model != nullptr)
            ngram_model_free(model);
        if (logmath != nullptr)
            logmath_free(logmath);
    }
};

} // namespace

Vocabulary Vocabulary::mostLikely(const fs::path &languageModel, const fs::path &dictionary, std::size_t count)
{
    std::ifstream in(dictionary);
    if (!in)
        throw std::runtime_error("the pronunciation dictionary cannot be read: " + dictionary.string());
    std::vector<std::string> all;
    for (std::string line; std::getline(in, line);) {
        // getline removes only the line feed; a carriage return left in place would become part of
        // the last phone.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // This drops blank lines and lines that start with a blank, a tab or an opening bracket.
        if (!headWord(line).empty())
            all.push_back(std::move(line));
    }

    LanguageModel lm;
    lm.logmath = logmath_init(1.0001, 0, FALSE);
    // A failed logmath_init also leaves the model null, so both failures end in the one check
    // below.
    lm.model = lm.logmath ? ngram_model_read(nullptr, languageModel.c_str(), NGRAM_AUTO, lm.logmath) : nullptr;
    if (lm.model == nullptr)
        throw std::runtime_error("the language model cannot be read: " + languageModel.string());

    // Each word the language model knows, with its unigram score, once.
    std::vector<std::pair<int, std::string>> scored;
    std::unordered_set<std::string> seen;
    for (const std::string &line : all) {
        std::string word = headWord(line);
        // Unknown words are remembered too, so further pronunciations of a word cost no second
        // lookup.
        if (!seen.insert(word).second)
            continue;
        const int id = ngram_wid(lm.model, word.c_str());
        if (id == ngram_unknown_wid(lm.model))
            continue;
        int used = 0;
        // With no history words the score is the unigram score. It is a logarithm, so a higher
        // value means a more likely word.
        scored.emplace_back(ngram_ng_score(lm.model, id, nullptr, 0, &used), std::move(word));
    }
    // Equal scores keep the dictionary's order, so the choice never depends on the sort.
    std::stable_sort(scored.begin(), scored.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    if (scored.size() > count)
        scored.resize(count);
    std::unordered_set<std::string> kept;
    for (auto &entry : scored)
        kept.insert(std::move(entry.second));

    Vocabulary vocabulary;
    // This counts distinct words, not lines: "read" and "read(2)" are two lines but one word.
    vocabulary.words_ = kept.size();
    for (std::string &line : all) {
        if (kept.count(headWord(line)) != 0)
            vocabulary.lines_.push_back(std::move(line));
    }
    return vocabulary;
}

void Vocabulary::writeTo(const fs::path &path) const
{
    // O_EXCL makes the open fail when the name exists, even as a dangling link, so the unlink
    // calls below remove only a file created here.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot write the vocabulary to " + path.string() + ": " + std::strerror(errno));
    std::string text;
    for (const std::string &line : lines_) {
        text += line;
        text += '\n';
    }
    std::size_t written = 0;
    while (written < text.size()) {
        // write may take fewer bytes than asked, so the loop goes on from what was written; an
        // interrupted call is simply repeated.
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno, so a full disk is reported. The code is saved
            // first because close and unlink can overwrite errno.
            const int error = n < 0 ? errno : ENOSPC;
            ::close(fd);
            ::unlink(path.c_str());
            throw std::runtime_error("cannot write the vocabulary to " + path.string() + ": " + std::strerror(error));
        }
        written += static_cast<std::size_t>(n);
    }
    // close can report a write error that was delayed until now, so the file counts as finished
    // only after it succeeds.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(path.c_str());
        throw std::runtime_error("cannot write the vocabulary to " + path.string() + ": " + std::strerror(error));
    }
}

} // namespace ravlo::helper
