/*
 * Checks how the bytes of array buffers are counted as arrays come and go: as active, as cached
 * for reuse, and as a peak. Arrays are declared in inner scopes, so a closing brace is what
 * releases a buffer and the checks after it see the result. Both limits outlive a case, so the
 * fixture saves them first and puts them back afterwards.
 */
#include "memory.h"
#include "array.h"

#include <gtest/gtest.h>

namespace {

// The counters are process-wide: each case starts from an empty cache and compares deltas.
class ArrayMemory : public ::testing::Test {
protected:
    void SetUp() override
    {
        rv::clear_cache();
        memory_limit_ = rv::get_memory_limit();
        cache_limit_ = rv::get_cache_limit();
    }
    void TearDown() override
    {
        rv::set_memory_limit(memory_limit_);
        rv::set_cache_limit(cache_limit_);
        // By now the arrays of the case body are destroyed, so this also frees the buffers they
        // left in the cache.
        rv::clear_cache();
    }
    // Limits found before the case. The setters return the previous limit, so cases also compare
    // that result with these.
    std::size_t memory_limit_ = 0;
    std::size_t cache_limit_ = 0;
};

TEST_F(ArrayMemory, BuffersMoveFromActiveToCacheAndBackAndTrimEmptiesTheCache)
{
    const std::size_t active = rv::get_active_memory();
    const std::size_t bytes = 1000 * sizeof(float); // 4000 bytes, counted in 64-byte units: 4032
    {
        const rv::Array a = rv::zeros({1000});
        EXPECT_EQ(rv::get_active_memory(), active + 4032);
        EXPECT_GE(rv::get_peak_memory(), active + 4032);
        EXPECT_EQ(rv::get_cache_memory(), 0u);
        const rv::Array shared = a; // a copy shares the buffer
        EXPECT_EQ(rv::get_active_memory(), active + 4032);
    }
    EXPECT_EQ(rv::get_active_memory(), active);
    EXPECT_EQ(rv::get_cache_memory(), 4032u);
    {
        const rv::Array again = rv::ones({bytes / sizeof(float)}); // same size: taken from the cache
        // Zero shows that the cached buffer was moved, not copied: a fresh allocation would have
        // left 4032 here.
        EXPECT_EQ(rv::get_cache_memory(), 0u);
        EXPECT_EQ(rv::get_active_memory(), active + 4032);
    }
    EXPECT_EQ(rv::get_cache_memory(), 4032u);
    rv::clear_cache();
    EXPECT_EQ(rv::get_cache_memory(), 0u);
    EXPECT_EQ(rv::get_active_memory(), active);
}

TEST_F(ArrayMemory, PeakFollowsTheLargestActiveFigureUntilReset)
{
    rv::reset_peak_memory();
    const std::size_t base = rv::get_active_memory();
    EXPECT_EQ(rv::get_peak_memory(), base);
    {
        const rv::Array big = rv::zeros({64 * 1024}); // 256 KiB
        const rv::Array small = rv::zeros({16});
    }
    // Both arrays were alive together, so their sizes add: 65536 floats are 262144 bytes, and 16
    // floats fill one 64-byte unit. Their release did not lower the peak.
    EXPECT_EQ(rv::get_peak_memory(), base + 256 * 1024 + 64);
    rv::reset_peak_memory();
    // A reset brings the peak down to the current active figure, not to zero.
    EXPECT_EQ(rv::get_peak_memory(), rv::get_active_memory());
}

TEST_F(ArrayMemory, TheCacheLimitBoundsWhatIsKeptForReuse)
{
    EXPECT_EQ(rv::set_cache_limit(8192), cache_limit_);
    {
        const rv::Array a = rv::zeros({1024}); // 4096 bytes
        const rv::Array b = rv::zeros({1024});
        const rv::Array c = rv::zeros({1024});
    }
    // Locals are destroyed in reverse order, so c and b fill the 8192 bytes and a, the third,
    // would make 12288.
    EXPECT_EQ(rv::get_cache_memory(), 8192u); // the third release freed the oldest cached buffer
    rv::set_cache_limit(4096);
    EXPECT_EQ(rv::get_cache_memory(), 4096u); // lowering the limit trims at once
    rv::set_cache_limit(0);
    EXPECT_EQ(rv::get_cache_memory(), 0u);
    {
        const rv::Array a = rv::zeros({1024});
    }
    EXPECT_EQ(rv::get_cache_memory(), 0u); // with no cache, released buffers are freed
}

TEST_F(ArrayMemory, AnAllocationOverTheMemoryLimitFailsWithAMessageAndCountsNothing)
{
    const std::size_t active = rv::get_active_memory();
    {
        // Leaves 4096 bytes in the cache, so that the refused allocation below has something to
        // give up.
        const rv::Array kept = rv::zeros({1024});
    }
    ASSERT_EQ(rv::get_cache_memory(), 4096u);
    EXPECT_EQ(rv::set_memory_limit(active + 1024 * 1024), memory_limit_);
    EXPECT_EQ(rv::get_memory_limit(), active + 1024 * 1024);
    try {
        const rv::Array too_big = rv::zeros({512 * 1024}); // 2 MiB
        FAIL() << "the allocation was not refused";
    } catch (const rv::ArrayError &e) {
        // 512 * 1024 floats of 4 bytes are the 2097152 bytes in the message.
        EXPECT_STREQ(e.what(), ("[rv::malloc] an allocation of 2097152 bytes would exceed the memory limit of " +
                                std::to_string(active + 1024 * 1024) + " bytes (" + std::to_string(active) + " in use)")
                                   .c_str());
    }
    EXPECT_EQ(rv::get_active_memory(), active);
    EXPECT_EQ(rv::get_cache_memory(), 0u);          // the cache was given up first
    const rv::Array fits = rv::zeros({128 * 1024}); // 512 KiB is within the limit
    EXPECT_EQ(rv::get_active_memory(), active + 512 * 1024);
}

TEST_F(ArrayMemory, OperationsCountTheirTemporariesAndReleaseThem)
{
    const std::size_t active = rv::get_active_memory();
    {
        const rv::Array x = rv::ones({4, 64});
        const rv::Array w = rv::ones({64, 64});
        const rv::Array y = rv::matmul(x, rv::transpose(w));
        EXPECT_FLOAT_EQ(y.data<float>()[0], 64.0f);
    }
    // Equality also covers the transposed array and any scratch memory of the product, not just
    // the three named arrays.
    EXPECT_EQ(rv::get_active_memory(), active);
}

} // namespace
