# One static library per module. Sources are every .cpp/.c in the module's folder (main.cpp
# excepted), so adding a file needs no edit here. Headers are included by their path from src/
# ("app/core/file.h") or from the top ("kaui/src/Message.h", "platform/sys/sys.h").
#
#   qx3_module(NAME app DEPS memmac str platform_sys PRIVATE_DEPS LibXml2::LibXml2)
#
# A folder may hold two layers of one module: FILES names the sources of one library (instead of
# every file), EXCLUDE leaves named files out of the folder's glob.
set(QX3_ALL_MODULES "" CACHE INTERNAL "")
set(QX3_ALL_HEADER_MODULES "" CACHE INTERNAL "")

# Library headers come in as system headers (imported targets), so their warnings never show;
# ours stop the build when QX3_WERROR is on.
set(QX3_WARNINGS -Wall -Wextra -Wno-unused-parameter)
if(QX3_WERROR)
  list(APPEND QX3_WARNINGS -Werror)
endif()

# The standard library's headers that most sources include, precompiled once per build for the
# modules (position-independent, as they are) and once for the tools, and reused by each of them:
# every batch of sources otherwise parses them again (a second or two of each batch's compile).
# Off unless asked for (the test command asks): with the headers precompiled, GCC 12 reports
# -Warray-bounds on inlined string copies inside them at -O2, which it keeps quiet when it reads
# them as text.
option(QX3_PCH "Precompile the common standard headers for the modules and the tools" OFF)
set(QX3_STD_PCH_HEADERS <algorithm> <array> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <deque>
  <functional> <map> <memory> <set> <string> <unordered_map> <utility> <vector>)

# Makes the precompiled-header target NAME; called after the build's compile options are set, so
# it is compiled as the sources that reuse it are. PIC: position-independent, as the modules.
function(qx3_std_pch NAME)
  cmake_parse_arguments(P "PIC" "" "" ${ARGN})
  if(NOT QX3_PCH OR QX3_FUZZ)
    return()
  endif()
  set(_src ${CMAKE_CURRENT_BINARY_DIR}/${NAME}.cpp)
  if(NOT EXISTS ${_src})
    file(WRITE ${_src} "// The precompiled standard headers' own compile (no code).\n")
  endif()
  add_library(${NAME} STATIC ${_src})
  target_compile_options(${NAME} PRIVATE ${QX3_WARNINGS})
  if(QX3_UNITY)
    target_compile_options(${NAME} PRIVATE -Wno-subobject-linkage)
  endif()
  if(P_PIC)
    set_target_properties(${NAME} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  endif()
  # -pthread, which some libraries' flags bring, defines _REENTRANT, which the headers test: the
  # headers are compiled with it, as is every source that reuses them.
  target_compile_options(${NAME} PRIVATE -pthread)
  target_precompile_headers(${NAME} PRIVATE ${QX3_STD_PCH_HEADERS})
endfunction()

# TARGET reuses the precompiled standard headers of PCH_TARGET when the build makes them.
function(qx3_use_std_pch TARGET PCH_TARGET)
  if(TARGET ${PCH_TARGET} AND TARGET ${TARGET})
    target_compile_options(${TARGET} PRIVATE -pthread)
    target_precompile_headers(${TARGET} REUSE_FROM ${PCH_TARGET})
  endif()
endfunction()

# Batched build: TARGET's C++ sources compile SIZE to a batch, a source of the build folder that
# includes its files by paths relative to itself. The same batch in another checkout is then the
# same text, and the compiler cache (whose base folder is the checkout) reuses its result; batches
# naming their files by absolute paths, as CMake's own do, miss the cache in every new checkout.
# Runs when the folder's CMakeLists.txt is done, so that files marked SKIP_UNITY_BUILD_INCLUSION
# there (after the target was made) keep their own compile, as C sources and headers do. Files are
# batched in the target's order, SIZE at a time.
function(qx3_batch_sources TARGET SIZE)
  get_target_property(_srcs ${TARGET} SOURCES)
  get_target_property(_src_dir ${TARGET} SOURCE_DIR)
  get_target_property(_bin_dir ${TARGET} BINARY_DIR)
  set(_dir ${_bin_dir}/CMakeFiles/${TARGET}.dir/Batches)
  set(_batched "")
  foreach(_s ${_srcs})
    get_filename_component(_abs ${_s} ABSOLUTE BASE_DIR ${_src_dir})
    if(NOT _abs MATCHES "\\.cpp$")
      continue()
    endif()
    get_source_file_property(_skip ${_abs} TARGET_DIRECTORY ${TARGET} SKIP_UNITY_BUILD_INCLUSION)
    if(NOT _skip)
      list(APPEND _batched ${_abs})
    endif()
  endforeach()
  set(_text "")
  set(_in 0)
  set(_files "")
  list(LENGTH _batched _left)
  foreach(_abs ${_batched})
    file(RELATIVE_PATH _rel ${_dir} ${_abs})
    string(APPEND _text "#include \"${_rel}\"\n")
    math(EXPR _in "${_in} + 1")
    math(EXPR _left "${_left} - 1")
    if(_in EQUAL SIZE OR _left EQUAL 0)
      list(LENGTH _files _n)
      set(_file ${_dir}/batch_${_n}.cpp)
      # Written only when its text changes, so an unchanged batch is not compiled again.
      file(CONFIGURE OUTPUT ${_file} CONTENT "${_text}" @ONLY)
      list(APPEND _files ${_file})
      set(_text "")
      set(_in 0)
    endif()
  endforeach()
  if(_batched)
    set_source_files_properties(${_batched} TARGET_DIRECTORY ${TARGET} PROPERTIES HEADER_FILE_ONLY ON)
    target_sources(${TARGET} PRIVATE ${_files})
  endif()
endfunction()

# Batches TARGET's sources SIZE at a time once its folder's CMakeLists.txt is done.
function(qx3_batch_later TARGET SIZE)
  cmake_language(EVAL CODE "cmake_language(DEFER CALL qx3_batch_sources [[${TARGET}]] ${SIZE})")
endfunction()

# Gives TARGET a source of its own defining each NAME as a C string holding VALUE (generator
# expressions allowed): a build folder's paths reach the code without a definition on the compile
# line, which would make every source of the target differ from one checkout to the next for the
# compiler cache.
#   qx3_path_source(program_tests qx3ProgramPath "$<TARGET_FILE:qx3ol>" ...)
function(qx3_path_source TARGET)
  set(_text "")
  set(_args "${ARGN}")  # quoted: an empty VALUE stays in the list
  while(_args)
    list(POP_FRONT _args _name _value)
    string(APPEND _text "extern const char* const ${_name};\nconst char* const ${_name} = \"${_value}\";\n")
  endwhile()
  set(_file ${CMAKE_CURRENT_BINARY_DIR}/${TARGET}_paths.cpp)
  file(GENERATE OUTPUT ${_file} CONTENT "${_text}")
  set_source_files_properties(${_file} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON GENERATED ON)
  target_sources(${TARGET} PRIVATE ${_file})
endfunction()

# How a module's sources compile (TARGET: the module's library, or a part's objects), with the
# module's dependencies.
function(qx3_module_compile TARGET DEPS PRIVATE_DEPS)
  target_compile_options(${TARGET} PRIVATE ${QX3_WARNINGS})
  target_include_directories(${TARGET} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR})
  target_link_libraries(${TARGET} PUBLIC ${DEPS} PRIVATE ${PRIVATE_DEPS})
  set_target_properties(${TARGET} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  # Batched build: QX3_UNITY sources share one compile, so the headers they include are read
  # once per batch. A plain configure compiles each file on its own, which a file that does
  # not include what it uses fails.
  if(QX3_UNITY)
    qx3_batch_later(${TARGET} ${QX3_UNITY})
    # A batch includes its sources, so a class holding a member of a type from a source's
    # anonymous namespace would count as one declared in a header.
    target_compile_options(${TARGET} PRIVATE -Wno-subobject-linkage)
  endif()
  qx3_use_std_pch(${TARGET} qx3_module_pch)
endfunction()

# A module may span several folders: each folder's part is named by PART, compiles as a collection
# of objects of its own (NAME_PART, batched by itself) and goes into the one static library NAME,
# made by the first part the build reads. The parts of one module call each other freely.
#
#   qx3_module(NAME sim PART veh DEPS appcore client)
function(qx3_module)
  cmake_parse_arguments(M "" "NAME;PART" "DEPS;PRIVATE_DEPS;SOURCES;FILES;EXCLUDE" ${ARGN})
  if(M_FILES)
    list(TRANSFORM M_FILES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE _src)
  else()
    file(GLOB _src CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
    list(FILTER _src EXCLUDE REGEX "/main\\.cpp$")
    foreach(_x ${M_EXCLUDE})
      list(REMOVE_ITEM _src ${CMAKE_CURRENT_SOURCE_DIR}/${_x})
    endforeach()
  endif()
  list(APPEND _src ${M_SOURCES})
  if(M_PART)
    qx3_module_part(${M_NAME} ${M_PART} "${_src}" "${M_DEPS}" "${M_PRIVATE_DEPS}")
  elseif(_src)
    add_library(${M_NAME} STATIC ${_src})
    qx3_module_compile(${M_NAME} "${M_DEPS}" "${M_PRIVATE_DEPS}")
    set(QX3_ALL_MODULES ${QX3_ALL_MODULES} ${M_NAME} CACHE INTERNAL "")
  else()
    add_library(${M_NAME} INTERFACE)
    target_include_directories(${M_NAME} INTERFACE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR})
    target_link_libraries(${M_NAME} INTERFACE ${M_DEPS} ${M_PRIVATE_DEPS})
    set(QX3_ALL_HEADER_MODULES ${QX3_ALL_HEADER_MODULES} ${M_NAME} CACHE INTERNAL "")
  endif()
endfunction()

# The part PART of module NAME from the sources SRC (see qx3_module).
function(qx3_module_part NAME PART SRC DEPS PRIVATE_DEPS)
  set(_part ${NAME}_${PART})
  add_library(${_part} OBJECT ${SRC})
  qx3_module_compile(${_part} "${DEPS}" "${PRIVATE_DEPS}")
  if(NOT TARGET ${NAME})
    add_library(${NAME} STATIC)
    target_include_directories(${NAME} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR})
    set_target_properties(${NAME} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    set(QX3_ALL_MODULES ${QX3_ALL_MODULES} ${NAME} CACHE INTERNAL "")
  endif()
  target_sources(${NAME} PRIVATE $<TARGET_OBJECTS:${_part}>)
  # The library's users get each part's public dependencies; its own parts are no dependency.
  set(_deps "")
  foreach(_d ${DEPS})
    if(NOT _d MATCHES "^${NAME}$")
      list(APPEND _deps ${_d})
    endif()
  endforeach()
  target_link_libraries(${NAME} PUBLIC ${_deps} PRIVATE ${PRIVATE_DEPS})
endfunction()

# One test executable per module, linking only what it needs. Each executable runs as one CTest
# test (or SHARDS tests, each running its share of the cases through GoogleTest's sharding), so a
# sanitized process starts once per executable rather than once per case.
# LAUNCHER runs each test process through a command (the program tests' own X display).
# EACH makes one CTest test of every test case instead (NAME.Suite.Case, for cases that each run
# for minutes), read from the sources' TEST and TEST_F lines: a case added to any file is picked
# up at the next build, and NAME.others runs whatever the reading missed.
# SUITES makes one CTest test of each suite named (NAME.Suite, for an executable whose long suites
# would otherwise run one after the other in one process while the other cores idle; Suite+Other
# runs both in one process) and NAME.others of every case outside them. A suite named must be
# declared in the sources.
#   qx3_test(NAME app_tests DEPS app [SHARDS 2 | EACH | SUITES Suite...] [PROPERTIES RUN_SERIAL TRUE]
#            [SEPARATE test_x.cpp] [LAUNCHER script args...])
function(qx3_test)
  cmake_parse_arguments(T "EACH" "NAME;SHARDS" "DEPS;SOURCES;ENV;PROPERTIES;SEPARATE;LAUNCHER;SUITES" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(APPEND _src ${T_SOURCES})
  add_executable(${T_NAME} ${_src})
  target_compile_options(${T_NAME} PRIVATE ${QX3_WARNINGS} ${QX3_TEST_CODE_OPTIONS})
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${T_NAME} PRIVATE ${T_DEPS} GTest::gmock GTest::gtest_main)
  # Batched build: QX3_TEST_UNITY files share one compile, so the test framework's headers are
  # read once per batch. SEPARATE files keep their own compile (their file-local names or their GL
  # header order clash with a neighbour's).
  if(QX3_TEST_UNITY)
    qx3_batch_later(${T_NAME} ${QX3_TEST_UNITY})
    # A batch includes its test files, so a fixture in a file's anonymous namespace would count
    # as one declared in a header.
    target_compile_options(${T_NAME} PRIVATE -Wno-subobject-linkage)
    foreach(_f ${T_SEPARATE})
      set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/${_f} TARGET_DIRECTORY ${T_NAME}
        PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endforeach()
  endif()
  if(TARGET qx3_test_pch)
    target_precompile_headers(${T_NAME} REUSE_FROM qx3_test_pch)
  endif()
  # A module's or a tool's source compiled into the test program keeps the checks the tests' own
  # code leaves out (tests/CMakeLists.txt): on its own, without the tests' precompiled header.
  if(QX3_SANITIZE)
    set(_tests_dir ${PROJECT_SOURCE_DIR}/tests)
    foreach(_f ${T_SOURCES})
      cmake_path(IS_PREFIX _tests_dir ${_f} NORMALIZE _is_test)
      if(NOT _is_test)
        set_source_files_properties(${_f} TARGET_DIRECTORY ${T_NAME} PROPERTIES
          SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON COMPILE_OPTIONS -fsanitize=undefined)
      endif()
    endforeach()
  endif()
  if(T_EACH OR T_SUITES)
    # Each part is a filter: a case (Suite.Case) or whole suites (Suite.*:Other.*).
    qx3_test_cases(_cases ${_src})
    if(T_EACH)
      set(_parts ${_cases})
    else()
      set(_parts "")
      set(_names "")
      foreach(_group ${T_SUITES})
        string(REPLACE "+" ";" _suites ${_group})
        set(_filters "")
        foreach(_suite ${_suites})
          set(_found ${_cases})
          list(FILTER _found INCLUDE REGEX "^${_suite}\\.")
          if(NOT _found)
            message(FATAL_ERROR "${T_NAME}: no test declares the suite ${_suite}")
          endif()
          list(APPEND _filters "${_suite}.*")
        endforeach()
        list(JOIN _filters ":" _filter)
        list(APPEND _parts ${_filter})
        list(APPEND _names ${_group})
      endforeach()
    endif()
    set(_seen "")
    foreach(_part ${_parts} others)
      if(_part STREQUAL "others")
        list(JOIN _seen ":" _filter)
        set(_filter "-${_filter}")
        set(_test ${T_NAME}.others)
      else()
        set(_filter ${_part})
        list(APPEND _seen ${_part})
        if(T_EACH)
          set(_test ${T_NAME}.${_part})
        else()
          list(POP_FRONT _names _name)
          set(_test ${T_NAME}.${_name})
        endif()
      endif()
      add_test(NAME ${_test} COMMAND ${T_LAUNCHER} $<TARGET_FILE:${T_NAME}> --gtest_brief=1
        --gtest_filter=${_filter} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
      set(_env ${QX3_TEST_ENV} ${T_ENV})
      set_tests_properties(${_test} PROPERTIES ENVIRONMENT "${_env}")
      if(T_PROPERTIES)
        set_tests_properties(${_test} PROPERTIES ${T_PROPERTIES})
      endif()
    endforeach()
    return()
  endif()
  if(NOT T_SHARDS)
    set(T_SHARDS 1)
  endif()
  math(EXPR _last "${T_SHARDS} - 1")
  foreach(_i RANGE ${_last})
    if(T_SHARDS EQUAL 1)
      set(_test ${T_NAME})
      set(_shard_env "")
    else()
      set(_test ${T_NAME}.${_i})
      set(_shard_env "GTEST_TOTAL_SHARDS=${T_SHARDS}" "GTEST_SHARD_INDEX=${_i}")
    endif()
    add_test(NAME ${_test} COMMAND ${T_LAUNCHER} $<TARGET_FILE:${T_NAME}> --gtest_brief=1
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set(_env ${QX3_TEST_ENV} ${T_ENV} ${_shard_env})
    set_tests_properties(${_test} PROPERTIES ENVIRONMENT "${_env}")
    if(T_PROPERTIES)
      set_tests_properties(${_test} PROPERTIES ${T_PROPERTIES})
    endif()
  endforeach()
endfunction()

# The test cases (Suite.Case) that the files' TEST and TEST_F lines declare, in file order. Each
# file is a configure dependency, so a case added to it is read at the next build.
function(qx3_test_cases out)
  set(_cases "")
  foreach(_file ${ARGN})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_file})
    file(STRINGS ${_file} _lines REGEX "^[ \t]*TEST(_F)?[ \t]*\\(")
    foreach(_line ${_lines})
      if(_line MATCHES "TEST(_F)?[ \t]*\\([ \t]*([A-Za-z0-9_]+)[ \t]*,[ \t]*([A-Za-z0-9_]+)")
        set(_case "${CMAKE_MATCH_2}.${CMAKE_MATCH_3}")
        if(NOT CMAKE_MATCH_3 MATCHES "^DISABLED_")
          list(APPEND _cases ${_case})
        endif()
      endif()
    endforeach()
  endforeach()
  set(${out} ${_cases} PARENT_SCOPE)
endfunction()
