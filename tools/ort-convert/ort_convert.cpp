// ort-convert IN.onnx OUT.ort
//
// Loads IN.onnx into an ONNX Runtime session with extended graph optimisation and asks the
// runtime to save the optimised model in ORT format to OUT.ort. The runtime is asked for API
// version 23 so that the tool runs on that runtime and every later one.

#include <onnxruntime_c_api.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const OrtApi *api = nullptr;

[[noreturn]] void fail(const std::string &what, OrtStatus *status)
{
    std::fprintf(stderr, "ort-convert: %s: %s\n", what.c_str(), status ? api->GetErrorMessage(status) : "");
    if (status)
        api->ReleaseStatus(status);
    std::exit(1);
}

void check(OrtStatus *status, const char *what)
{
    if (status)
        fail(what, status);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: ort-convert IN.onnx OUT.ort\n");
        return 2;
    }
    api = OrtGetApiBase()->GetApi(23);
    if (!api) {
        std::fprintf(stderr, "ort-convert: this ONNX Runtime (%s) does not offer API version 23\n",
                     OrtGetApiBase()->GetVersionString());
        return 1;
    }

    OrtEnv *env = nullptr;
    check(api->CreateEnv(ORT_LOGGING_LEVEL_WARNING, "ort-convert", &env), "creating the environment");
    OrtSessionOptions *options = nullptr;
    check(api->CreateSessionOptions(&options), "creating session options");
    check(api->SetSessionGraphOptimizationLevel(options, ORT_ENABLE_EXTENDED), "setting the optimisation level");
    check(api->AddSessionConfigEntry(options, "session.save_model_format", "ORT"), "asking for ORT format");
    check(api->SetOptimizedModelFilePath(options, argv[2]), "setting the output path");

    OrtSession *session = nullptr;
    check(api->CreateSession(env, argv[1], options, &session), std::string("converting ").append(argv[1]).c_str());

    api->ReleaseSession(session);
    api->ReleaseSessionOptions(options);
    api->ReleaseEnv(env);
    return 0;
}
