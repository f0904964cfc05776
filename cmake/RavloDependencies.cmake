# Libraries found once for the whole tree. Debian packages come through CMake config
# files or pkg-config; ONNX Runtime and the Silero model come from $RAVLO_DEPS.

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets DBus Network Concurrent)
qt_standard_project_setup()
pkg_check_modules(SYSTEMD REQUIRED IMPORTED_TARGET GLOBAL libsystemd)
pkg_check_modules(KEYS_X11 REQUIRED IMPORTED_TARGET GLOBAL x11 xi xtst xkbcommon xkbcommon-x11 x11-xcb xcb)
pkg_check_modules(PULSE_SIMPLE REQUIRED IMPORTED_TARGET GLOBAL libpulse-simple)

set(RAVLO_ORT_DIR ${RAVLO_DEPS}/onnxruntime)
find_library(RAVLO_ORT_LIBRARY onnxruntime PATHS ${RAVLO_ORT_DIR}/lib NO_DEFAULT_PATH)
if(NOT RAVLO_ORT_LIBRARY OR NOT EXISTS ${RAVLO_ORT_DIR}/include/onnxruntime_c_api.h)
  message(FATAL_ERROR "ONNX Runtime was not found in ${RAVLO_ORT_DIR}: run scripts/setup first")
endif()
add_library(ravlo::onnxruntime SHARED IMPORTED GLOBAL)
set_target_properties(ravlo::onnxruntime PROPERTIES
  IMPORTED_LOCATION ${RAVLO_ORT_DIR}/lib/libonnxruntime.so.1
  IMPORTED_SONAME libonnxruntime.so.1
  INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${RAVLO_ORT_DIR}/include
  INTERFACE_INCLUDE_DIRECTORIES ${RAVLO_ORT_DIR}/include)

set(RAVLO_SILERO_ONNX ${RAVLO_DEPS}/silero-vad/silero_vad_16k_op15.onnx)
if(NOT EXISTS ${RAVLO_SILERO_ONNX})
  message(FATAL_ERROR "The Silero model was not found at ${RAVLO_SILERO_ONNX}: run scripts/setup first")
endif()

# Programs the tests use to make speech and convert audio at test time.
find_program(RAVLO_FLITE flite REQUIRED)
find_program(RAVLO_SOX sox REQUIRED)
