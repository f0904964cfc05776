# The compiler cache and the linker, used when the machine has them (scripts/setup installs
# both); the build works without either. Included before any target is made, since targets
# take their launcher and link options when they are created.

# ccache runs every C and C++ compile (not the assembler: the Silero model is pulled in with
# .incbin, which ccache would not see). Paths under the source root are hashed relative to it
# (CCACHE_BASEDIR) and the working folder is left out of the hash (CCACHE_NOHASHDIR; -g would
# otherwise add it), so a clone in another folder reuses what an earlier clone compiled. The
# sloppiness lets ccache cache the precompiled headers and the compiles that use them: the .gch
# is made moments before them, and the headers it holds are hashed through it. The compiler is
# identified by its content, not by its modification time, which a reinstall changes. The
# headers a source reads are taken from the compiler's dependency file (CCACHE_DEPEND), so a
# miss does not run the preprocessor a second time. A launcher given on the command line
# (-DCMAKE_CXX_COMPILER_LAUNCHER=...) is kept.
find_program(RAVLO_CCACHE ccache)
if(RAVLO_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(_ravlo_launcher ${CMAKE_COMMAND} -E env
    CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}
    CCACHE_NOHASHDIR=1
    CCACHE_DEPEND=1
    CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
    CCACHE_COMPILERCHECK=content
    ${RAVLO_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${_ravlo_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_ravlo_launcher})
  message(STATUS "Compiling through ${RAVLO_CCACHE}")
endif()

# mold links in a fraction of the time of ld.bfd; GCC 12 selects it with -fuse-ld=mold.
find_program(RAVLO_MOLD mold)
if(RAVLO_MOLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=mold RAVLO_LINKS_WITH_MOLD)
  if(RAVLO_LINKS_WITH_MOLD)
    add_link_options(-fuse-ld=mold)
  endif()
endif()
