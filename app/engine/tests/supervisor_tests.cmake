# Tests of the engine supervisor, its launch under the sandbox and the bundle seal. The fake
# engine stands in for "RAVLO Helper"; the seal tool seals the tests' bundles.
add_executable(ravlo_fake_engine FakeEngine.cpp)
target_link_libraries(ravlo_fake_engine PRIVATE ravlo_warnings)

set(_supervisor_test_definitions
  RAVLO_FAKE_ENGINE="$<TARGET_FILE:ravlo_fake_engine>"
  RAVLO_SEAL_TOOL="$<TARGET_FILE:ravlo-seal>"
  RAVLO_SANDBOX_RULES_FILE="${CMAKE_SOURCE_DIR}/resources/sandbox.rules"
  RAVLO_BUNDLE_DIR="${RAVLO_BUNDLE_DIR}"
  RAVLO_PRODUCT_SITE="${RAVLO_PRODUCT_SITE}")
# The real engine, when this build has it, is tried under the sandbox too.
if(TARGET ravlo-helper)
  list(APPEND _supervisor_test_definitions RAVLO_REAL_ENGINE="$<TARGET_FILE:ravlo-helper>")
else()
  list(APPEND _supervisor_test_definitions RAVLO_REAL_ENGINE="")
endif()

# Pure rules: the sandbox text, the command line, the log filter, the seal's cache.
ravlo_add_test(NAME engine_supervisor_unit_tests LABELS unit
  SOURCES SandboxRulesTest.cpp LaunchCommandTest.cpp EngineLogTest.cpp EngineTrustTest.cpp DaemonSupervisorLogTest.cpp
          BundleSealCacheTest.cpp
  LIBRARIES ravlo_engine
  DEFINITIONS ${_supervisor_test_definitions})
add_dependencies(engine_supervisor_unit_tests ravlo_fake_engine)

# Real processes under bubblewrap, real bundles sealed by the build's tool, files of another user,
# and the build's own bundle (sealed by the ravlo_seal step) checked with the built-in key.
ravlo_add_test(NAME engine_supervisor_tests LABELS platform
  SOURCES BundleSealTest.cpp DaemonSupervisorTest.cpp EngineTestSupport.h
  LIBRARIES ravlo_engine OpenSSL::Crypto
  DEFINITIONS ${_supervisor_test_definitions})
add_dependencies(engine_supervisor_tests ravlo_fake_engine ravlo-seal ravlo_seal)
