// Reading one request frame from a socket: line feeds, early closes, size and time limits.

#include "FrameReader.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace ravlo::helper {
namespace {

class FrameReaderTest : public ::testing::Test {
protected:
    FrameReaderTest() { ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds_); }
    ~FrameReaderTest() override
    {
        ::close(fds_[0]);
        if (fds_[1] >= 0)
            ::close(fds_[1]);
    }
    void send(const std::string &bytes)
    {
        ASSERT_EQ(::write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void closeClient() { ::shutdown(fds_[1], SHUT_WR); }
    FrameReader::Frame read(FrameReader::Limits limits = {}) { return FrameReader::read(fds_[0], limits); }

    int fds_[2] = {-1, -1};
};

TEST_F(FrameReaderTest, StopsAtTheFirstLineFeed)
{
    send("{\"op\":\"status\"}\n{\"op\":\"other\"}\n");
    const auto frame = read();
    EXPECT_EQ(frame.outcome, FrameReader::Outcome::Complete);
    EXPECT_EQ(frame.bytes, "{\"op\":\"status\"}");
}

TEST_F(FrameReaderTest, TellsAnEarlyCloseFromAnEmptyOne)
{
    send("{\"op\":");
    closeClient();
    const auto early = read();
    EXPECT_EQ(early.outcome, FrameReader::Outcome::ClosedEarly);
    EXPECT_EQ(early.bytes, "{\"op\":");
}

TEST_F(FrameReaderTest, ReportsAClientThatSendsNothing)
{
    closeClient();
    EXPECT_EQ(read().outcome, FrameReader::Outcome::Empty);
}

TEST_F(FrameReaderTest, RefusesMoreThanTheLimit)
{
    FrameReader::Limits limits;
    limits.maxBytes = 10;
    send("0123456789\n");
    EXPECT_EQ(read(limits).outcome, FrameReader::Outcome::Complete);
    send(std::string(11, 'x'));
    EXPECT_EQ(read(limits).outcome, FrameReader::Outcome::TooLarge);
}

TEST_F(FrameReaderTest, GivesUpOnAStalledClient)
{
    FrameReader::Limits limits;
    limits.idleSeconds = 0.05;
    send("{\"op\"");
    const auto frame = read(limits);
    EXPECT_EQ(frame.outcome, FrameReader::Outcome::TimedOut);
    EXPECT_EQ(frame.bytes, "{\"op\"");
}

TEST_F(FrameReaderTest, ReadsAFrameOfManyChunks)
{
    const std::string big(300000, 'a');
    std::thread writer([&] { send(big + "\n"); });
    const auto frame = read();
    writer.join();
    EXPECT_EQ(frame.outcome, FrameReader::Outcome::Complete);
    EXPECT_EQ(frame.bytes.size(), big.size());
}

} // namespace
} // namespace ravlo::helper
