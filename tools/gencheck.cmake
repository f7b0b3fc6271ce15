# The demo data a generator writes is the demo data the build packs: in a build with the data
# generators, each generator named below is run into a folder of the build after it is built, and
# the build stops when a file it writes differs from the file of the same name in data/demo/Data
# (or is missing there). A generator changed without its data written again, or data edited by
# hand, fails the build.
#
# In a CMakeLists: include(${PROJECT_SOURCE_DIR}/tools/gencheck.cmake), then
#   qx3_check_generated_data(<generator target>)
# Run as a script by that check:
#   cmake -DGEN_PROGRAM=<program> -DGEN_DATA=<data folder> -DGEN_OUT=<folder> -DGEN_STAMP=<file> -P gencheck.cmake
if(CMAKE_SCRIPT_MODE_FILE)
  if(NOT GEN_PROGRAM OR NOT GEN_DATA OR NOT GEN_OUT OR NOT GEN_STAMP)
    message(FATAL_ERROR "gencheck.cmake needs GEN_PROGRAM, GEN_DATA, GEN_OUT and GEN_STAMP")
  endif()
  file(REMOVE_RECURSE ${GEN_OUT})
  file(MAKE_DIRECTORY ${GEN_OUT})
  execute_process(COMMAND ${GEN_PROGRAM} ${GEN_OUT} RESULT_VARIABLE _status OUTPUT_QUIET ERROR_VARIABLE _errors)
  if(NOT _status EQUAL 0)
    message(FATAL_ERROR "${GEN_PROGRAM} failed (${_status}):\n${_errors}")
  endif()
  file(GLOB_RECURSE _files RELATIVE ${GEN_OUT} ${GEN_OUT}/*)
  set(_differ "")
  foreach(_f ${_files})
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${GEN_OUT}/${_f} ${GEN_DATA}/${_f}
                    RESULT_VARIABLE _same OUTPUT_QUIET ERROR_QUIET)
    if(NOT _same EQUAL 0)
      list(APPEND _differ ${_f})
    endif()
  endforeach()
  if(_differ)
    list(JOIN _differ "\n  " _list)
    get_filename_component(_name ${GEN_PROGRAM} NAME)
    message(FATAL_ERROR "${_name} writes demo data that differs from data/demo/Data (run it on data/demo/Data "
                        "and commit what it writes):\n  ${_list}")
  endif()
  file(TOUCH ${GEN_STAMP})
  return()
endif()

function(qx3_check_generated_data target)
  if(NOT QX3_GENERATORS)
    return()
  endif()
  set(_data ${PROJECT_SOURCE_DIR}/data/demo/Data)
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/generated)
  set(_stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.datacheck)
  file(GLOB_RECURSE _inputs ${_data}/*)
  add_custom_command(OUTPUT ${_stamp}
    COMMAND ${CMAKE_COMMAND} -DGEN_PROGRAM=$<TARGET_FILE:${target}> -DGEN_DATA=${_data} -DGEN_OUT=${_out}
            -DGEN_STAMP=${_stamp} -P ${PROJECT_SOURCE_DIR}/tools/gencheck.cmake
    DEPENDS ${target} ${PROJECT_SOURCE_DIR}/tools/gencheck.cmake ${_inputs}
    COMMENT "Checking that ${target} writes the demo data as it stands in data/demo/Data"
    VERBATIM)
  add_custom_target(${target}_datacheck ALL DEPENDS ${_stamp})
endfunction()
