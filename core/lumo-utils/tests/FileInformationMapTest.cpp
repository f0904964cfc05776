// The file information map: caller memory handed out as it is, files read once on demand and
// again after free(), copies that own their bytes, and the exact error texts.

#include "ErrorText.h"
#include "ScratchFolder.h"
#include "file-information-map.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using lumo_testing::errorOf;

std::string text(const uint8_t *data, size_t size)
{
    return {reinterpret_cast<const char *>(data), size};
}

// GoogleTest builds a new fixture for each test, so folder and map start fresh. The map hands out
// the address of `caller` itself, so that buffer has to stay alive and unchanged while entries
// refer to it.
class FileInformationMapTest : public testing::Test {
protected:
    // Loads `key` and returns its bytes as text.
    std::string load(const std::string &key)
    {
        // An exception from map.load passes through this helper, which lets the tests wrap it in
        // errorOf.
        const uint8_t *data = nullptr;
        size_t size = 0;
        map.load(key, &data, &size);
        return text(data, size);
    }

    ScratchFolder folder;
    FileInformationMap map;
    const std::vector<uint8_t> caller{'m', 'e', 'm'};
};

TEST_F(FileInformationMapTest, CallerMemoryIsHandedOutWithoutReadingTheFile)
{
    // The file holds 7 bytes and the caller memory 3, so both the pointer and the size tell which
    // source was used.
    const auto file = folder.write("model.ort", "on disk");
    map.set_memory("model.ort", caller.data(), caller.size(), file);
    const uint8_t *data = nullptr;
    size_t size = 0;
    map.load("model.ort", &data, &size);
    EXPECT_EQ(data, caller.data());
    EXPECT_EQ(size, caller.size());

    // No bytes in memory: the path is read.
    map.set_memory("model.ort", caller.data(), 0, file);
    // The pointer is not null here: a size of 0 alone sends the entry to its path. The call also
    // replaces the earlier entry of the same key.
    EXPECT_EQ(load("model.ort"), "on disk");

    // No path given: the key is the path.
    map.set_memory("tokenizer.bin", nullptr, 0, "");
    // The name is relative, so this relies on the working directory having no tokenizer.bin; the
    // path in the error shows that the key was used.
    EXPECT_EQ(errorOf([&] { load("tokenizer.bin"); }), "FileInformation::load: cannot open tokenizer.bin");
}

TEST_F(FileInformationMapTest, AFileIsReadOnceAndAgainAfterFree)
{
    const auto path = folder.write("embedding.ort", "first");
    FileInformation file;
    file.path = path.string();
    const uint8_t *data = nullptr;
    size_t size = 0;
    file.load(&data, &size);
    EXPECT_EQ(text(data, size), "first");
    // The pointer handed out leads into the entry's own vector, so it is good only while the entry
    // keeps those bytes.
    EXPECT_EQ(data, file.loaded_data.data());

    // Changing the file between the loads makes a second read visible.
    folder.write("embedding.ort", "second");
    const uint8_t *again = nullptr;
    file.load(&again, &size);
    EXPECT_EQ(again, data);
    EXPECT_EQ(text(again, size), "first") << "no second read";

    // Resetting memory and its size makes the next load go back to the path. Pointers obtained
    // earlier are not read after this; `data` is set anew first.
    file.free();
    EXPECT_EQ(file.memory, nullptr);
    EXPECT_EQ(file.memory_size, 0u);
    file.load(&data, &size);
    EXPECT_EQ(text(data, size), "second");
}

TEST_F(FileInformationMapTest, AnEmptyFileGivesNothingAndIsReadAgain)
{
    const auto path = folder.write("empty.ort", "");
    map.set_path("empty.ort", path);
    // Starting from a real pointer and 9 proves that load writes both outputs even when there is
    // nothing to hand out.
    const uint8_t *data = caller.data();
    size_t size = 9;
    map.load("empty.ort", &data, &size);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);
    folder.write("empty.ort", "now");
    EXPECT_EQ(load("empty.ort"), "now");
}

TEST_F(FileInformationMapTest, Errors)
{
    map.set_path("gone.ort", folder.path() / "gone.ort");
    map.set_path("folder.ort", folder.path());
    map.set_memory("key", nullptr, 0, "");
    // Used without the map, because set_memory would put the key in place of an empty path.
    FileInformation nothing;
    const uint8_t *data = nullptr;
    size_t size = 0;
    struct Case {
        std::function<void()> call;
        std::string error;
    };
    // The order matters: the first two cases need "key" in the map and the last one erases it.
    // They also show that the output pointers are checked before the file is opened, since no file
    // named "key" was created.
    const Case cases[] = {
        {[&] { map.load("key", &data, nullptr); }, "FileInformation::load: null output pointer"},
        {[&] { map.load("key", nullptr, &size); }, "FileInformation::load: null output pointer"},
        {[&] { nothing.load(&data, &size); }, "FileInformation::load: empty path and no memory buffer"},
        {[&] { load("gone.ort"); }, "FileInformation::load: cannot open " + (folder.path() / "gone.ort").string()},
        {[&] { load("folder.ort"); }, "FileInformation::load: cannot open " + folder.path().string()},
        {[&] { load("absent"); }, "FileInformationMap::load: missing key 'absent'"},
        {[&] {
             map.erase_key("key");
             load("key");
         },
         "FileInformationMap::load: missing key 'key'"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(errorOf(c.call), c.error);
    EXPECT_FALSE(map.contains("key"));
    EXPECT_TRUE(map.contains("gone.ort"));
    // Erasing an absent key has to be harmless; an exception here would fail the test.
    map.erase_key("never there");
}

TEST_F(FileInformationMapTest, ParseFileList)
{
    // "encoder.ort" occurs twice to show which pair wins, and the decoder's path differs from its
    // key to show which of the two is opened.
    const std::vector<std::pair<std::string, std::string>> keys{
        {"encoder.ort", "encoder.ort"}, {"decoder.ort", "sub/decoder.ort"}, {"encoder.ort", "late.ort"}};
    const std::vector<const uint8_t *> memory{nullptr, caller.data(), nullptr};
    const std::vector<size_t> twoSizes{0, 3};
    const std::vector<size_t> sizes{0, 3, 0};

    EXPECT_EQ(errorOf([&] { map.parse_file_list(nullptr, &memory, &sizes, "models"); }),
              "FileInformationMap::parse_file_list: key_list is null");
    EXPECT_EQ(errorOf([&] { map.parse_file_list(&keys, &memory, &twoSizes, "models"); }),
              "FileInformationMap::parse_file_list: memory vector sizes must match key_list");
    EXPECT_FALSE(map.contains("encoder.ort")) << "a refused list adds nothing";

    folder.write("late.ort", "late");
    map.parse_file_list(&keys, &memory, &sizes, folder.path());
    // The decoder comes from the 3 caller bytes, so its missing file does not matter. The encoder
    // has size 0 and is read from disk; only late.ort was written, so "late" must come from the
    // third pair.
    EXPECT_EQ(load("decoder.ort"), "mem");
    EXPECT_EQ(load("encoder.ort"), "late") << "a later pair replaces an earlier one";

    // Without both lists every entry is a path.
    FileInformationMap paths;
    // The memory list does hold a pointer for the decoder, but without sizes it is ignored.
    // Loading through the copy shows that a copied map carries the joined paths along.
    paths.parse_file_list(&keys, &memory, nullptr, "models/en");
    FileInformationMap copy = paths;
    const uint8_t *data = nullptr;
    size_t size = 0;
    EXPECT_EQ(errorOf([&] { copy.load("decoder.ort", &data, &size); }),
              "FileInformation::load: cannot open models/en/sub/decoder.ort");
}

TEST_F(FileInformationMapTest, ACopyOwnsItsLoadedBytes)
{
    const auto path = folder.write("spelling_cnn.ort", "weights");
    FileInformation source;
    source.path = path.string();
    const uint8_t *data = nullptr;
    size_t size = 0;
    source.load(&data, &size);

    FileInformation copy(source);
    FileInformation assigned;
    assigned = source;
    // With the source freed and the file removed, neither a borrowed pointer nor a second read
    // could still supply the bytes.
    source.free();
    std::filesystem::remove(path);
    for (FileInformation *file : {&copy, &assigned}) {
        // Copying the members one by one would leave `memory` pointing into the source's vector;
        // each copy has to point at its own.
        EXPECT_EQ(file->memory, file->loaded_data.data());
        file->load(&data, &size);
        EXPECT_EQ(text(data, size), "weights") << "loadable without the file";
    }

    // A moved entry keeps the bytes; the one it left points at nothing.
    FileInformation moved(std::move(copy));
    // Looking at the moved-from entry is intended: resetting its pointer is part of what the move
    // promises here.
    EXPECT_EQ(copy.memory, nullptr);
    moved.load(&data, &size);
    EXPECT_EQ(text(data, size), "weights");

    // Without loaded data a copy shares the caller memory.
    FileInformation shared;
    shared.memory = caller.data();
    shared.memory_size = caller.size();
    // This pointer is borrowed, so the caller's buffer must outlive the original and the copy
    // alike.
    const FileInformation sharedCopy(shared);
    EXPECT_EQ(sharedCopy.memory, caller.data());
    EXPECT_EQ(sharedCopy.memory_size, caller.size());
}

} // namespace
