// The counting allocator: block headers, the totals of each entry point, the block map, foreign
// pointers reported and kept, the statistics printout, and its use by ONNX Runtime's name
// queries over a real session.

#include "OrtTestSession.h"

#include "lumo-ort-allocator.h"
#include "ort-utils.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Must stay equal to the number AForeignPointerIsReportedAndKept expects in the log as 0x71a3beef;
// changing the allocator's magic means changing both.
constexpr uint32_t kMagic = 0x71a3beef;

// The tests call through `ort`, the plain OrtAllocator view with its function pointers, and then
// check the counters on `allocator` itself.
class LumoOrtAllocatorTest : public testing::Test {
protected:
    // The memory info is only the address of an int, so these tests may compare or print the
    // pointer but must not hand it to a runtime call that reads it. Taking the address before
    // memoryTag is initialised is fine, because nothing reads the int here.
    LumoOrtAllocator allocator{reinterpret_cast<const OrtMemoryInfo *>(&memoryTag)};
    OrtAllocator *ort = &allocator;
    int memoryTag = 0;
};

TEST_F(LumoOrtAllocatorTest, BlocksCarryAHeaderAndAreZeroFilled)
{
    // The live size is a global that outlasts the fixture, so the tests measure from a snapshot
    // and not from zero.
    const uint64_t live = g_debug_alloc_size;
    auto *block = static_cast<unsigned char *>(ort->Alloc(ort, 16));
    ASSERT_NE(block, nullptr);
    uint64_t whole = 0;
    uint32_t magic = 0;
    // The header fills the 32 bytes before the returned pointer: the whole block size in its first
    // 8 bytes, the magic at offset 8, which is block - 24.
    std::memcpy(&whole, block - 32, sizeof(whole));
    std::memcpy(&magic, block - 24, sizeof(magic));
    // The stored size includes the header: 16 + 32 = 48.
    EXPECT_EQ(whole, 48u);
    EXPECT_EQ(magic, kMagic);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(block[i], 0) << i;
    EXPECT_EQ(g_debug_alloc_size, live + 48);
    // The map keeps the requested size, 16, while the live size grew by 48.
    EXPECT_EQ(allocator.allocated_blocks, (std::map<void *, size_t>{{block, 16}}));
    ort->Free(ort, block);
    EXPECT_EQ(g_debug_alloc_size, live);

    // A request for 0 bytes still yields a real block, made of the header alone, that is mapped
    // with size 0 and has to be freed.
    void *empty = ort->Alloc(ort, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(allocator.allocated_blocks.at(empty), 0u);
    ort->Free(ort, empty);
}

TEST_F(LumoOrtAllocatorTest, TotalsOfEachEntryPoint)
{
    const uint64_t live = g_debug_alloc_size;
    void *a = ort->Alloc(ort, 10);
    void *b = ort->Alloc(ort, 20);
    void *reserved = ort->Reserve(ort, 5);
    void *streamed = ort->AllocOnStream(ort, 7, nullptr);
    // The three totals count requested bytes without headers, so Alloc gives 10 + 20 = 30.
    EXPECT_EQ(allocator.total_allocated, 30u);
    EXPECT_EQ(allocator.total_reserved, 5u);
    EXPECT_EQ(allocator.total_alloc_on_stream, 7u);
    EXPECT_EQ(allocator.allocated_blocks.size(), 2u) << "only Alloc's blocks are mapped";
    // The live size adds 32 to each of the four requests, whichever entry point made them.
    EXPECT_EQ(g_debug_alloc_size, live + 42 + 52 + 37 + 39);

    ort->Free(ort, a);
    ort->Free(ort, b);
    // (10 + 32) + (20 + 32) = 94, so total_freed ends higher than total_allocated even when
    // everything has been given back.
    EXPECT_EQ(allocator.total_freed, 94u) << "the freed total counts the headers";
    EXPECT_TRUE(allocator.allocated_blocks.empty());
    // Free takes blocks that were never in the map: it is the header, not a map entry, that
    // supplies the size 5 + 32 = 37.
    ort->Free(ort, reserved);
    EXPECT_EQ(allocator.total_freed, 94u + 37u);
    ort->Free(ort, streamed);
    EXPECT_EQ(allocator.total_freed, 94u + 37u + 39u);
    EXPECT_EQ(g_debug_alloc_size, live);

    // Freeing null does nothing: no log line and no change to the total.
    testing::internal::CaptureStderr();
    ort->Free(ort, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(allocator.total_freed, 94u + 37u + 39u);

    // Starts as a non-null pointer so that the check below proves GetStats wrote null over it.
    OrtKeyValuePairs *stats = reinterpret_cast<OrtKeyValuePairs *>(&memoryTag);
    EXPECT_EQ(ort->GetStats(ort, &stats), nullptr);
    EXPECT_EQ(stats, nullptr);
    EXPECT_EQ(allocator.total_stats_requested, 1u);
    EXPECT_EQ(allocator.total_stats_released, 0u);

    testing::internal::CaptureStderr();
    EXPECT_EQ(ort->Info(ort), allocator.memory_info);
    // The expected line is built with a stream because the text of a pointer differs from run to
    // run.
    std::ostringstream line;
    line << "LumoInfo: " << static_cast<const void *>(allocator.memory_info) << "\n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), line.str());
}

TEST_F(LumoOrtAllocatorTest, AForeignPointerIsReportedAndKept)
{
    // A block of our own layout whose header lacks the magic, standing in for memory that some
    // other allocator handed out.
    alignas(8) unsigned char foreign[64] = {};
    // Goes to offset 8 of the 32-byte header, where the magic is read: p is foreign + 32, so p -
    // 24 is foreign + 8.
    const uint32_t wrong = 0x12345678;
    std::memcpy(foreign + 8, &wrong, sizeof(wrong));
    void *p = foreign + 32;
    // Planted by hand to show that Free drops the map entry even when it refuses the block.
    allocator.allocated_blocks[p] = 32;
    const uint64_t live = g_debug_alloc_size;

    testing::internal::CaptureStderr();
    ort->Free(ort, p);
    const std::string log = testing::internal::GetCapturedStderr();
    // One bad Free gives two lines: first from the size lookup, then from the free itself, which
    // also names the calling place and function.
    EXPECT_NE(log.find(":debug_alloc_get_size(): Error: debug_alloc_get_size: Invalid magic number: got 0x12345678, "
                       "expected 0x71a3beef\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(":debug_free(): Error: DEBUG_FREE: Invalid magic number: got 0x12345678, expected 0x71a3beef "
                       "at lumo-ort-allocator.cpp:"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(" LumoFree\n"), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
    EXPECT_EQ(allocator.total_freed, 0u);
    EXPECT_EQ(g_debug_alloc_size, live);
    EXPECT_TRUE(allocator.allocated_blocks.empty());
}

TEST_F(LumoOrtAllocatorTest, PrintStatsShowsFriendlySizesAndResets)
{
    // The values sit on the unit borders: 1023 stays in bytes, 1024 becomes 1.00 KB, 1536 / 1024
    // gives 1.50 KB, and 3u << 29 is 1.5 times 2^30, hence 1.50 GB.
    allocator.total_allocated = 1023;
    allocator.total_freed = 1024;
    allocator.total_reserved = 1536;
    allocator.total_stats_requested = 1048576;
    allocator.total_stats_released = 3u << 29;
    allocator.total_alloc_on_stream = 5;
    void *block = ort->Alloc(ort, 3);
    // Set again because the Alloc above added its 3 bytes to the total, which would otherwise
    // print as 1026.
    allocator.total_allocated = 1023;
    std::ostringstream address;
    address << block;

    testing::internal::CaptureStderr();
    allocator.print_stats();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Total allocated:  1023 bytes\n"
                                                      "Total freed:  1.00 KB (1024 bytes)\n"
                                                      "Total reserved:  1.50 KB (1536 bytes)\n"
                                                      "Total stats requested:  1.00 MB (1048576 bytes)\n"
                                                      "Total stats released:  1.50 GB (1610612736 bytes)\n"
                                                      "Total alloc on stream:  5 bytes\n"
                                                      "Allocated blocks: 1\n"
                                                      "  " +
                                                          address.str() + ": 3\n");
    // The second printout shows that the first one cleared the totals and the block map, although
    // the block itself is still allocated.
    testing::internal::CaptureStderr();
    allocator.print_stats();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Total allocated:  0 bytes\n"
                                                      "Total freed:  0 bytes\n"
                                                      "Total reserved:  0 bytes\n"
                                                      "Total stats requested:  0 bytes\n"
                                                      "Total stats released:  0 bytes\n"
                                                      "Total alloc on stream:  0 bytes\n"
                                                      "Allocated blocks: 0\n");
    ort->Free(ort, block); // still a valid block after the reset
}

// The model's use: output names asked of a session through the allocator raise the counts, and
// giving them back through Free brings the live size back to where it was.
TEST_F(OrtTestSession, OutputNameQueriesOfARunningSessionGoThroughTheAllocator)
{
    ort_configure_ort_file_session(api, options);
    OrtSession *session = nullptr;
    const char *mapped = nullptr;
    size_t mappedSize = 0;
    ASSERT_EQ(ort_session_from_path(api, env, options, RAVLO_SILERO_ORT, &session, &mapped, &mappedSize), 0);
    OrtMemoryInfo *cpu = nullptr;
    ASSERT_TRUE(ok(api->CreateCpuMemoryInfo(OrtDeviceAllocator, OrtMemTypeDefault, &cpu)));
    auto *allocator = new LumoOrtAllocator(cpu);
    const uint64_t live = g_debug_alloc_size;

    size_t outputCount = 0;
    ASSERT_TRUE(ok(api->SessionGetOutputCount(session, &outputCount)));
    ASSERT_EQ(outputCount, 2u);
    // The runtime takes each name's memory from our allocator and leaves it to the caller, so each
    // must go back through the same allocator's Free.
    std::vector<char *> names(outputCount);
    for (size_t i = 0; i < outputCount; ++i)
        ASSERT_TRUE(ok(api->SessionGetOutputName(session, i, allocator, &names[i])));
    EXPECT_STREQ(names[0], "output");
    EXPECT_STREQ(names[1], "stateN");
    EXPECT_EQ(allocator->allocated_blocks.size(), 2u);
    EXPECT_EQ(allocator->total_allocated, 7u + 7u) << "each name with its terminating zero";
    // Two names of 7 bytes plus two 32-byte headers: 14 + 64 = 78.
    EXPECT_EQ(g_debug_alloc_size, live + 14 + 2 * 32);

    makeSileroInputs();
    OrtValue *outputs[2] = {};
    // These are the same pointers, not copies of the text, so the names may be freed only after
    // the run.
    const char *const outputNamesFromSession[2] = {names[0], names[1]};
    ASSERT_TRUE(
        ok(ort_run(api, session, inputNames, inputs.data(), 3, outputNamesFromSession, 2, outputs, "silero", false)));
    float *probability = nullptr;
    // The pointer leads into the output tensor's own memory and is valid only until ReleaseValue
    // below.
    ASSERT_TRUE(ok(api->GetTensorMutableData(outputs[0], reinterpret_cast<void **>(&probability))));
    EXPECT_GE(*probability, 0.0f);
    EXPECT_LT(*probability, 0.5f) << "silence";
    for (OrtValue *value : outputs)
        api->ReleaseValue(value);

    for (char *name : names)
        allocator->Free(allocator, name);
    EXPECT_TRUE(allocator->allocated_blocks.empty());
    EXPECT_EQ(allocator->total_freed, allocator->total_allocated + 2 * 32);
    EXPECT_EQ(g_debug_alloc_size, live);

    // Teardown order matters: the allocator goes before the memory info it was built with, and the
    // session before the mapping, since these options let it use the model bytes in place.
    delete allocator;
    api->ReleaseMemoryInfo(cpu);
    api->ReleaseSession(session);
    ::munmap(const_cast<char *>(mapped), mappedSize);
}

} // namespace
