# One static library per module. Sources are every .cpp/.c in the module's folder (main.cpp
# excepted), so adding a file needs no edit here. Headers are included by their path from src/
# ("app/file.h") or from the top ("kaui/src/Message.h", "platform/sys/sys.h").
#
#   qx3_module(NAME app DEPS memmac str platform_sys PRIVATE_DEPS LibXml2::LibXml2)
set(QX3_ALL_MODULES "" CACHE INTERNAL "")
set(QX3_ALL_HEADER_MODULES "" CACHE INTERNAL "")

set(QX3_WARNINGS -Wall -Wextra -Werror -Wno-unused-parameter)

function(qx3_module)
  cmake_parse_arguments(M "" "NAME" "DEPS;PRIVATE_DEPS;SOURCES" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(FILTER _src EXCLUDE REGEX "/main\\.cpp$")
  list(APPEND _src ${M_SOURCES})
  if(_src)
    add_library(${M_NAME} STATIC ${_src})
    target_compile_options(${M_NAME} PRIVATE ${QX3_WARNINGS})
    target_include_directories(${M_NAME} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR})
    target_link_libraries(${M_NAME} PUBLIC ${M_DEPS} PRIVATE ${M_PRIVATE_DEPS})
    set_target_properties(${M_NAME} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    set(QX3_ALL_MODULES ${QX3_ALL_MODULES} ${M_NAME} CACHE INTERNAL "")
  else()
    add_library(${M_NAME} INTERFACE)
    target_include_directories(${M_NAME} INTERFACE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR})
    target_link_libraries(${M_NAME} INTERFACE ${M_DEPS} ${M_PRIVATE_DEPS})
    set(QX3_ALL_HEADER_MODULES ${QX3_ALL_HEADER_MODULES} ${M_NAME} CACHE INTERNAL "")
  endif()
endfunction()

# One test executable per module, linking only what it needs. Tests are listed at ctest time.
#   qx3_test(NAME app_tests DEPS app)
function(qx3_test)
  cmake_parse_arguments(T "" "NAME" "DEPS;SOURCES;ENV;PROPERTIES" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(APPEND _src ${T_SOURCES})
  add_executable(${T_NAME} ${_src})
  target_compile_options(${T_NAME} PRIVATE ${QX3_WARNINGS})
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${T_NAME} PRIVATE ${T_DEPS} GTest::gmock GTest::gtest_main)
  # The test environment is set by running each test through "cmake -E env": a list given to
  # gtest_discover_tests' PROPERTIES ENVIRONMENT loses its separators on the way (CMake 3.25),
  # so only its first variable would reach the test.
  set_target_properties(${T_NAME} PROPERTIES
    CROSSCOMPILING_EMULATOR "${CMAKE_COMMAND};-E;env;${QX3_TEST_ENV};${T_ENV}")
  if(T_PROPERTIES)
    gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} PROPERTIES ${T_PROPERTIES})
  else()
    gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
endfunction()
