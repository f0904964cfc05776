# Precompiled headers shared between targets. The headers most sources include (the standard
# library, Qt Core and, for tests, GoogleTest) are compiled once into a small owner target, and
# every target that asks for them reuses the result (target_precompile_headers REUSE_FROM)
# instead of parsing the same headers again in each of its sources.
#
#   ravlo_precompile_headers(<target>)
#
# Call it in the CMakeLists.txt that makes <target>, anywhere after its add_library or
# add_executable. The owner is chosen once the whole tree is configured, so links added later
# count: one with Qt Core when <target> compiles against Qt6::Core (links it, or links a library
# that passes it on), one with the standard library only otherwise. Libraries and executables
# have owners of their own, because GCC does not use a precompiled header made with other
# -fPIC/-fPIE settings.
# Test executables made by ravlo_add_test get the test headers (with GoogleTest) without a call.
#
# GCC uses a precompiled header only when the target compiles with the same code-generation
# options as the owner (-O, -f..., -m..., -std) and defines every macro the owner defined. The
# owners take the tree's global options and warnings (ravlo_warnings) and link nothing but Qt
# Core and GoogleTest, so their macros are the ones every such target has; a target may define
# more, as long as the headers below do not test them. A target that adds code-generation
# options of its own should not call this. CMake passes -Winvalid-pch, so a header that is not
# used shows up as a warning in the build log ("cmake_pch.hxx.gch: not used because ...").

set(RAVLO_PCH_STD_HEADERS
  <algorithm> <chrono> <cmath> <cstdint> <cstring> <functional> <map> <memory> <mutex>
  <optional> <stdexcept> <string> <string_view> <utility> <vector>)
set(RAVLO_PCH_QT_HEADERS
  <QByteArray> <QCoreApplication> <QDir> <QFile> <QFileInfo> <QFuture> <QHash> <QJsonArray>
  <QJsonDocument> <QJsonObject> <QList> <QObject> <QString> <QStringList> <QTemporaryDir>
  <QTimer>)
set(RAVLO_PCH_TEST_HEADERS <gtest/gtest.h>)

function(ravlo_precompile_headers target)
  set_property(GLOBAL APPEND PROPERTY RAVLO_PCH_TARGETS ${target})
endfunction()

# Whether <target> compiles against Qt Core: whether Qt6::Core is among what it links, or among
# what those pass on to their users (not what a library links only for itself, $<LINK_ONLY:>).
function(_ravlo_uses_qt_core target result)
  set(found FALSE)
  set(seen "")
  get_target_property(queue ${target} LINK_LIBRARIES)
  if(NOT queue)
    set(queue "")
  endif()
  while(queue)
    list(POP_FRONT queue current)
    if(current MATCHES "\\$<|^::@" OR current IN_LIST seen OR NOT TARGET ${current})
      continue()
    endif()
    list(APPEND seen ${current})
    get_target_property(aliased ${current} ALIASED_TARGET)
    if(aliased)
      set(current ${aliased})
    endif()
    if(current STREQUAL "Qt6::Core")
      set(found TRUE)
      break()
    endif()
    get_target_property(passed ${current} INTERFACE_LINK_LIBRARIES)
    if(passed)
      list(APPEND queue ${passed})
    endif()
  endwhile()
  set(${result} ${found} PARENT_SCOPE)
endfunction()

# The owner of one kind of precompiled header, made when first needed: <kind> is "test" or
# "code", <type> "executable" or "library", <qt> TRUE or FALSE. Its name is set in <result>.
function(_ravlo_pch_owner kind type qt result)
  if(qt)
    set(name ravlo_pch_${kind}_${type}_qt)
  else()
    set(name ravlo_pch_${kind}_${type}_std)
  endif()
  set(${result} ${name} PARENT_SCOPE)
  if(TARGET ${name})
    return()
  endif()
  set(source ${CMAKE_BINARY_DIR}/pch/${name}.cpp)
  if(type STREQUAL "executable")
    file(CONFIGURE OUTPUT ${source} CONTENT "int main() { return 0; }\n")
    add_executable(${name} ${source})
  else()
    file(CONFIGURE OUTPUT ${source} CONTENT "// The sources of this target are its precompiled header.\n")
    add_library(${name} OBJECT ${source})
  endif()
  # Nothing to moc: the tree turns AUTOMOC on for every target (qt_standard_project_setup).
  set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  # The tree's warnings too: -Wpedantic changes what GCC predefines (__cpp_runtime_arrays).
  target_link_libraries(${name} PRIVATE ravlo_warnings)
  set(headers ${RAVLO_PCH_STD_HEADERS})
  if(qt)
    target_link_libraries(${name} PRIVATE Qt6::Core)
    list(APPEND headers ${RAVLO_PCH_QT_HEADERS})
  endif()
  if(kind STREQUAL "test")
    target_link_libraries(${name} PRIVATE GTest::gtest ravlo_test_code)
    list(APPEND headers ${RAVLO_PCH_TEST_HEADERS})
  endif()
  list(TRANSFORM headers REPLACE "^(.+)$" "$<$<COMPILE_LANGUAGE:CXX>:\\1>")
  target_precompile_headers(${name} PRIVATE ${headers})
endfunction()

# Gives every target that asked for it (and every test) the owner of its kind.
function(_ravlo_apply_precompiled_headers)
  get_property(targets GLOBAL PROPERTY RAVLO_PCH_TARGETS)
  get_property(tests GLOBAL PROPERTY RAVLO_PCH_TESTS)
  list(APPEND targets ${tests})
  list(REMOVE_DUPLICATES targets)
  foreach(target IN LISTS targets)
    if(target IN_LIST tests)
      set(kind test)
    else()
      set(kind code)
    endif()
    get_target_property(target_type ${target} TYPE)
    if(target_type STREQUAL "EXECUTABLE")
      set(type executable)
    else()
      set(type library)
    endif()
    _ravlo_uses_qt_core(${target} qt)
    _ravlo_pch_owner(${kind} ${type} ${qt} owner)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _ravlo_apply_precompiled_headers)
