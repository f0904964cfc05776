// The recogniser's vocabulary: the most likely words of a small language model, with every
// pronunciation the dictionary gives them.

#include "TempFolder.h"
#include "Vocabulary.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <stdexcept>

namespace ravlo::helper {
namespace {

using testing::TempFolder;

// Unigram log10 probabilities: "the" is the most likely word, "cat" and "dog" tie, "zebra" is
// the least likely; "unicorn" is in the dictionary but not in the language model.
const char *kLanguageModel = R"(\data\
ngram 1=7

\1-grams:
-1.0 </s>
-99 <s> 0
-0.5 the 0
-1.5 cat 0
-1.5 dog 0
-2.0 read 0
-3.0 zebra 0

\end\
)";

const char *kDictionary = "cat K AE T\n"
                          "dog D AO G\n"
                          "read R IY D\n"
                          "read(2) R EH D\n"
                          "the DH AH\n"
                          "the(2) DH IY\n"
                          "unicorn Y UW N AH K AO R N\n"
                          "zebra Z IY B R AH\n";

struct Model {
    TempFolder folder;
    std::filesystem::path lm = folder.path() / "tiny.lm";
    std::filesystem::path dict = folder.path() / "tiny.dict";
    Model()
    {
        std::ofstream(lm) << kLanguageModel;
        std::ofstream(dict) << kDictionary;
    }
};

TEST(RecognizerVocabularyTest, KeepsTheMostLikelyWordsWithEveryPronunciationInTheDictionarysOrder)
{
    const Model model;
    struct Case {
        std::size_t count;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {1, {"the DH AH", "the(2) DH IY"}},
        // "cat" and "dog" tie: the dictionary's order decides, so the choice is the same each load.
        {2, {"cat K AE T", "the DH AH", "the(2) DH IY"}},
        {4, {"cat K AE T", "dog D AO G", "read R IY D", "read(2) R EH D", "the DH AH", "the(2) DH IY"}},
        // More than the language model knows: every known word, never one it does not know.
        {100,
         {"cat K AE T", "dog D AO G", "read R IY D", "read(2) R EH D", "the DH AH", "the(2) DH IY",
          "zebra Z IY B R AH"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        const Vocabulary vocabulary = Vocabulary::mostLikely(model.lm, model.dict, c.count);
        EXPECT_EQ(vocabulary.lines(), c.lines);
    }
    EXPECT_EQ(Vocabulary::mostLikely(model.lm, model.dict, 100).words(), 5U);
}

TEST(RecognizerVocabularyTest, AMissingFileIsNamed)
{
    const Model model;
    const std::vector<std::pair<std::filesystem::path, std::filesystem::path>> cases = {
        {model.folder.path() / "missing.lm", model.dict},
        {model.lm, model.folder.path() / "missing.dict"},
    };
    for (const auto &[lm, dict] : cases) {
        try {
            (void)Vocabulary::mostLikely(lm, dict, 10);
            ADD_FAILURE() << "read " << lm << " and " << dict;
        } catch (const std::runtime_error &error) {
            EXPECT_NE(std::string(error.what()).find("missing."), std::string::npos) << error.what();
        }
    }
}

TEST(RecognizerVocabularyTest, IsWrittenForThisProcessOnlyAndNeverOverAnExistingFile)
{
    const Model model;
    const Vocabulary vocabulary = Vocabulary::mostLikely(model.lm, model.dict, 2);
    const auto path = model.folder.path() / "vocabulary.dict";
    vocabulary.writeTo(path);
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "cat K AE T\nthe DH AH\nthe(2) DH IY\n");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600U);
    // A file (or a link planted) at the name is never written through.
    EXPECT_THROW(vocabulary.writeTo(path), std::runtime_error);
    const auto link = model.folder.path() / "link.dict";
    std::filesystem::create_symlink(model.folder.path() / "elsewhere", link);
    EXPECT_THROW(vocabulary.writeTo(link), std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(model.folder.path() / "elsewhere"));
}

} // namespace
} // namespace ravlo::helper
