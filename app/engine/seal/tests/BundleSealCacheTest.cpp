/*
 * Drives BundleSeal with a counting validation in place of real hashing, to pin down when an
 * answer is worked out, shared, kept or dropped. Promises order the threads in the first test, and
 * the second invalidates the seal from inside its own validation.
 */
#include "engine/seal/BundleSeal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace ravlo {
namespace {

TEST(BundleSealCacheTest, CallersAtOnceShareOneValidation)
{
    std::atomic<int> validations = 0;
    std::promise<void> started;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    BundleSeal seal([&] {
        // A promise may be set only once, so a second validation must not reach set_value; it then
        // shows in the count instead.
        if (++validations == 1)
            started.set_value();
        released.wait();
        return true;
    });
    EXPECT_EQ(seal.knownAnswer(), std::nullopt);

    std::future<bool> first = std::async(std::launch::async, [&] { return seal.isIntact(); });
    started.get_future().wait();
    // This caller either joins the running validation or finds its answer kept; the count is 1
    // both ways.
    std::future<bool> second = std::async(std::launch::async, [&] { return seal.isIntact(); });
    release.set_value();
    EXPECT_TRUE(first.get());
    EXPECT_TRUE(second.get());
    EXPECT_EQ(validations, 1);
    EXPECT_EQ(seal.knownAnswer(), true);
}

TEST(BundleSealCacheTest, AnAnswerWorkedOutAcrossAnInvalidationIsNotKept)
{
    int validations = 0;
    BundleSeal *sealed = nullptr;
    BundleSeal seal([&] {
        ++validations;
        if (validations == 1)
            sealed->invalidate(); // an engine crash while the bundle is hashed
        return false;
    });
    sealed = &seal;

    EXPECT_FALSE(seal.isIntact());
    EXPECT_EQ(seal.knownAnswer(), std::nullopt);
    EXPECT_FALSE(seal.isIntact());
    EXPECT_EQ(seal.knownAnswer(), false);
    EXPECT_FALSE(seal.isIntact());
    EXPECT_EQ(validations, 2);

    seal.invalidate();
    EXPECT_EQ(seal.knownAnswer(), std::nullopt);
    EXPECT_FALSE(seal.check().result());
    EXPECT_EQ(validations, 3);
}

} // namespace
} // namespace ravlo
