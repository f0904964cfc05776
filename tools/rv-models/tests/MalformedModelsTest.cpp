// Every malformed folder of the model maker is refused by the engine's load with its message,
// and the folders the tool writes are the maker's.

#include "Engine.h"
#include "ModelMaker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include <unistd.h>

namespace {

std::filesystem::path temporary(const std::string &what)
{
    return std::filesystem::temp_directory_path() / ("rv-models-" + what + "-" + std::to_string(::getpid()));
}

TEST(MalformedModels, EachFolderIsRefusedWithItsMessage)
{
    const std::filesystem::path root = temporary("malformed");
    std::filesystem::remove_all(root);
    std::set<std::string> names;
    for (const rv_models::MalformedCase &c : rv_models::malformed_cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(names.insert(c.name).second) << "two cases named " << c.name;
        const std::string dir = (root / c.name).string();
        c.write(dir);
        auto engine = engine::Engine::load(dir);
        ASSERT_FALSE(engine);
        EXPECT_TRUE(c.matches(dir, engine.error()))
            << "got:  " << engine.error() << "\nwant: " << c.expected(dir) << (c.prefix ? "..." : "");
        // Only the one fault: the folders hold what a usable model folder holds, at most.
        for (const auto &file : std::filesystem::directory_iterator(dir)) {
            const std::string name = file.path().filename().string();
            EXPECT_TRUE(name == "tokenizer.json" || name == "model.safetensors") << name;
        }
    }
    std::filesystem::remove_all(root);
}

TEST(MalformedModels, ExpectedMessagesPutTheFolderInPlace)
{
    const rv_models::MalformedCase exact{"x", nullptr, "{dir}/a and {dir}/b", false};
    EXPECT_EQ(exact.expected("/t/{dir}"), "/t/{dir}/a and /t/{dir}/b");
    EXPECT_TRUE(exact.matches("/t", "/t/a and /t/b"));
    EXPECT_FALSE(exact.matches("/t", "/t/a and /t/b!"));
    const rv_models::MalformedCase prefix{"y", nullptr, "{dir}: bad ", true};
    EXPECT_TRUE(prefix.matches("/t", "/t: bad json"));
    EXPECT_FALSE(prefix.matches("/t", "/u: bad json"));
}

// The folders of rv-make-models: the random and tone models load, and malformed/ holds one
// folder per case.
TEST(ModelFolders, TheRandomAndToneModelsLoadBesideTheMalformedCases)
{
    const std::filesystem::path root = temporary("folders");
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "malformed" / "stale");
    rv_models::write_test_folders(root);
    for (const char *name : {"random", "tone"}) {
        SCOPED_TRACE(name);
        auto engine = engine::Engine::load((root / name).string());
        ASSERT_TRUE(engine) << engine.error();
        EXPECT_EQ(engine.value()->tokenizer().size(), std::string(name) == "tone" ? 6u : 12u);
    }
    std::set<std::string> written, cases;
    for (const auto &folder : std::filesystem::directory_iterator(root / "malformed"))
        written.insert(folder.path().filename().string());
    for (const rv_models::MalformedCase &c : rv_models::malformed_cases())
        cases.insert(c.name);
    EXPECT_EQ(written, cases);
    std::filesystem::remove_all(root);
}

} // namespace
