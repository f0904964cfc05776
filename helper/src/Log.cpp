/*
 * Each level method hands its tag to write, which stamps the record with local time and sends it
 * to standard error.
 */
#include "Log.h"

#include <cstdio>
#include <ctime>
#include <mutex>

namespace ravlo::helper {

void Log::info(const std::string &message)
{
    write("INFO", message);
}

void Log::warning(const std::string &message)
{
    write("WARNING", message);
}

void Log::error(const std::string &message)
{
    write("ERROR", message);
}

void Log::write(const char *level, const std::string &message)
{
    static std::mutex mutex;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[16];
    std::strftime(stamp, sizeof stamp, "%H:%M:%S", &local);
    // Held through the flush, so records from two threads cannot mix within a line.
    const std::lock_guard lock(mutex);
    std::fprintf(stderr, "%s %s %s\n", stamp, level, message.c_str());
    std::fflush(stderr);
}

} // namespace ravlo::helper
