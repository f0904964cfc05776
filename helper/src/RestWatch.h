#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace ravlo::helper {

class RecognizerHost;

// Puts the model to rest once it has sat idle past its rest time: a thread that checks every
// `period` seconds (steady time). The rest time is asked for at each check, so a change of the
// settings or of the power source counts at once.
class RestWatch {
public:
    RestWatch(RecognizerHost &host, std::function<double()> restSeconds, double period = 1.0);
    ~RestWatch(); // stops and joins the thread
    RestWatch(const RestWatch &) = delete;
    RestWatch &operator=(const RestWatch &) = delete;

    // One check, as the thread runs it; true when the model was put to rest.
    bool check();

private:
    void run();

    RecognizerHost &host_;
    std::function<double()> restSeconds_;
    double period_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace ravlo::helper
