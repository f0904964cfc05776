# The engine supervisor, its launch under the sandbox and the bundle seal.
target_sources(ravlo_engine PRIVATE
  BundleManifest.cpp BundleManifest.h
  BundleSeal.cpp BundleSeal.h
  DaemonSupervisor.cpp DaemonSupervisor.h
  ElfSection.cpp ElfSection.h
  EngineIdentity.cpp EngineIdentity.h
  EngineLogFile.cpp EngineLogFile.h
  EngineOutput.cpp EngineOutput.h
  EngineTrust.cpp EngineTrust.h
  LaunchCommand.cpp LaunchCommand.h
  SandboxRules.cpp SandboxRules.h
  SupervisorLog.h)

# The sandbox rules go into the executable as the ELF section ".ravlo_sandbox": a source made
# from resources/sandbox.rules whenever that file changes (it re-runs this configure step).
set(_rules_file ${CMAKE_SOURCE_DIR}/resources/sandbox.rules)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_rules_file})
file(READ ${_rules_file} _rules_hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _rules_bytes "${_rules_hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n  " _rules_bytes "${_rules_bytes}")
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/SandboxRulesSection.cpp CONTENT
"// Made by app/engine/supervisor.cmake from resources/sandbox.rules; do not edit.
// The rule text, without a terminating NUL, as the section \".ravlo_sandbox\" of the program.
extern \"C\" const char ravlo_sandbox_rules[];
__attribute__((section(\".ravlo_sandbox\"), used)) const char ravlo_sandbox_rules[] = {
  @_rules_bytes@
};
" @ONLY)
target_sources(ravlo_engine PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/SandboxRulesSection.cpp ${RAVLO_SEAL_PUBLIC_KEY_SOURCE})

# The web site from which the refusal message asks the user to reinstall RAVLO.
set(RAVLO_PRODUCT_SITE "https://corvanel.ai" CACHE STRING "Product web site named in the engine's verification message")
target_compile_definitions(ravlo_engine PRIVATE RAVLO_PRODUCT_SITE="${RAVLO_PRODUCT_SITE}")
target_link_libraries(ravlo_engine PRIVATE OpenSSL::Crypto)
