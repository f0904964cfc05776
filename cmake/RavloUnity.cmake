# Unity builds: each target compiles its sources in batches of eight, one translation unit per
# batch, so that the headers they share are parsed once per batch instead of once per file.
# That is most of what a cold build spends, and a cold build is what CI runs. A test executable
# batches the files of each of its areas instead (ravlo_add_test, cmake/RavloTesting.cmake).
#
# Sources are kept out of the batches (they compile alone) when they lie in a Linux backend's
# folder (linux/) or include a native C header or the tests' X11 helper: X11, xcb, AT-SPI, PulseAudio, libsecret, GLib,
# libcanberra and systemd headers define macros (None, Status, Bool, Success...) and types that
# break the Qt headers of the file that follows in a batch. Names in a file's anonymous
# namespace must then be unique within its folder, as they would be in one file.
option(RAVLO_UNITY_BUILD "Compile each target's sources in batches (faster cold builds)" ON)
if(RAVLO_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
endif()

set(_ravlo_native_includes
  "#include[ \t]*[<\"](X11/|xcb/|atspi/|pulse/|libsecret/|glib|gio/|canberra|systemd/)|#include[ \t]*\"(testing/)?XUser\\.h\"")

# The targets of `dir` and of every folder below it.
function(_ravlo_targets_below dir result)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    _ravlo_targets_below(${subdir} below)
    list(APPEND targets ${below})
  endforeach()
  set(${result} ${targets} PARENT_SCOPE)
endfunction()

function(_ravlo_keep_native_sources_alone)
  if(NOT RAVLO_UNITY_BUILD)
    return()
  endif()
  _ravlo_targets_below(${CMAKE_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
      if(NOT source MATCHES "\\.(cpp|cc|c)$" OR source MATCHES "^\\$<")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} OUTPUT_VARIABLE path)
      if(NOT EXISTS ${path})
        continue()
      endif()
      # The Linux backends' own headers carry the native ones too.
      if(path MATCHES "/linux/[^/]+$")
        set(native TRUE)
      else()
        file(STRINGS ${path} native REGEX "${_ravlo_native_includes}" LIMIT_COUNT 1)
      endif()
      if(native)
        set_source_files_properties(${path} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _ravlo_keep_native_sources_alone)
