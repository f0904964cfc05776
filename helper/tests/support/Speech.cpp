/*
 * Produces speech samples by running two programs in turn and loading the resulting file.
 * `runTool` waits for each program, so the WAV file is finished before the second one reads it.
 * The file names depend on the voice alone: another call with the same voice and folder reuses
 * them.
 */
#include "Speech.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <fstream>
#include <stdexcept>

extern char **environ;

namespace ravlo::helper::testing {

void runTool(std::vector<std::string> arguments)
{
    std::vector<char *> argv;
    for (auto &a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // The first argument is used as a path, without a search through PATH.
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot run " + arguments[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(arguments[0] + " failed");
}

std::vector<float> Speech::say(const std::string &text, const std::string &voice,
                               const std::filesystem::path &workFolder)
{
    const auto wav = workFolder / ("speech-" + voice + ".wav");
    const auto raw = workFolder / ("speech-" + voice + ".f32");
    runTool({RAVLO_FLITE, "-voice", voice, "-t", text, "-o", wav.string()});
    runTool({RAVLO_SOX, wav.string(), "-r", "16000", "-c", "1", "-e", "floating-point", "-b", "32", "-t", "raw",
             raw.string()});
    std::ifstream in(raw, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Each sample takes 4 bytes and the division drops an incomplete tail: 10 bytes give 2
    // samples, and 8 bytes are copied.
    std::vector<float> samples(bytes.size() / 4);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
    return samples;
}

} // namespace ravlo::helper::testing
