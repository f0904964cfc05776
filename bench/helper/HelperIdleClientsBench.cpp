// "status" over the socket of the built engine while 100 clients are connected that never send
// a byte (a hung or hostile application, or leaked connections). Each run connects the idle
// clients afresh, measures one "status" round trip and closes them. Prints one line: the median
// of the runs and its ratio to the target of 0.1 s. Arguments, both optional: the number of
// runs (5) and of idle clients (100).

#include "HelperProcess.h"
#include "SocketClient.h"
#include "TempFolder.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char **argv)
{
    using namespace ravlo::helper;
    constexpr double kTargetSeconds = 0.1;
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int idleClients = argc > 2 ? std::max(0, std::atoi(argv[2])) : 100;
    testing::TempFolder folder;
    testing::HelperProcess helper(RAVLO_HELPER_EXE, folder.path() / "data");
    helper.start();
    helper.request("warm_up");
    std::vector<double> seconds;
    for (int run = 0; run < runs; ++run) {
        std::vector<int> idle;
        for (int i = 0; i < idleClients; ++i)
            idle.push_back(testing::SocketClient::connect(helper.socketPath()));
        const auto start = std::chrono::steady_clock::now();
        const std::string reply = testing::SocketClient::roundTrip(helper.socketPath(), "{\"op\":\"status\"}\n", 600);
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        for (const int fd : idle)
            ::close(fd);
        if (reply.rfind("{", 0) != 0 || nlohmann::json::parse(reply, nullptr, false).value("ok", false) != true) {
            std::fprintf(stderr, "status was not answered (%zu bytes of reply) with %d idle clients\n", reply.size(),
                         idleClients);
            return 1;
        }
    }
    std::sort(seconds.begin(), seconds.end());
    const double median = seconds[seconds.size() / 2];
    std::printf("helper status with %d idle clients connected: %.4f s (median of %d), target %.1f s: ratio %.3f\n",
                idleClients, median, runs, kTargetSeconds, median / kTargetSeconds);
    return 0;
}
