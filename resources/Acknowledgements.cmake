# resources/Acknowledgements.json and resources/Licenses.txt: the credits of what the bundle
# ships, and the full notices beside them. Acknowledgements.json.in is the one list: each entry
# names, under "notices", the licence files the build already has (the npm packages under
# RAVLO_DEPS, Debian's /usr/share/doc/<package>/copyright). The build concatenates them into
# Licenses.txt and writes the list without "notices" (a key the application ignores anyway).
# A notice file missing here does not fail the build: Licenses.txt says which one it lacks.
set(_acks_template ${CMAKE_CURRENT_SOURCE_DIR}/Acknowledgements.json.in)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_acks_template})
file(READ ${_acks_template} _acks)
string(CONFIGURE "${_acks}" _acks @ONLY)

set(_notices "Full licence texts of the models, software and fonts that RAVLO ships.\n")
string(JSON _groups LENGTH "${_acks}" groups)
math(EXPR _last_group "${_groups} - 1")
foreach(g RANGE ${_last_group})
  string(JSON _entries LENGTH "${_acks}" groups ${g} entries)
  if(_entries EQUAL 0)
    continue()
  endif()
  math(EXPR _last_entry "${_entries} - 1")
  foreach(e RANGE ${_last_entry})
    string(JSON _name GET "${_acks}" groups ${g} entries ${e} name)
    string(JSON _license GET "${_acks}" groups ${g} entries ${e} license)
    string(APPEND _notices "\n\n==============================================================================\n"
      "${_name} (${_license})\n"
      "==============================================================================\n")
    string(JSON _files ERROR_VARIABLE _no_files LENGTH "${_acks}" groups ${g} entries ${e} notices)
    if(_no_files)
      set(_files 0)
    endif()
    if(_files GREATER 0)
      math(EXPR _last_file "${_files} - 1")
      foreach(f RANGE ${_last_file})
        string(JSON _file GET "${_acks}" groups ${g} entries ${e} notices ${f})
        if(EXISTS ${_file})
          set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_file})
          file(READ ${_file} _text)
          string(APPEND _notices "\n${_text}")
        else()
          message(STATUS "Acknowledgements: no notice file ${_file} for ${_name}; Licenses.txt says so")
          string(APPEND _notices "\nThe licence text was not available when this build was made (${_file}).\n"
            "The licence is ${_license}.\n")
        endif()
      endforeach()
      string(JSON _acks REMOVE "${_acks}" groups ${g} entries ${e} notices)
    endif()
  endforeach()
endforeach()

# Written as they stand (licence texts may hold @ signs) and replaced only when they change.
foreach(pair IN ITEMS "Acknowledgements.json;_acks" "Licenses.txt;_notices")
  list(GET pair 0 _name)
  list(GET pair 1 _variable)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${_name} "${${_variable}}\n")
  file(COPY_FILE ${CMAKE_CURRENT_BINARY_DIR}/${_name} ${RAVLO_BUNDLE_DIR}/resources/${_name} ONLY_IF_DIFFERENT)
endforeach()
