# Every library the program uses comes from Debian; scripts/install-deps.sh installs them.
find_package(SDL2 REQUIRED CONFIG)
set(OpenGL_GL_PREFERENCE GLVND)
find_package(OpenGL REQUIRED COMPONENTS OpenGL)
find_package(GLEW REQUIRED)
find_package(OpenAL REQUIRED)
find_package(Freetype REQUIRED)
find_package(LibXml2 REQUIRED)
find_package(EXPAT REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(Threads REQUIRED)
find_package(X11 REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(MOZJS  REQUIRED IMPORTED_TARGET mozjs-102)
# The script engine's stack roots link themselves into the context on construction and out on
# destruction; g++ 12 sees only the first half once inlined and reports a dangling pointer in the
# engine's header for every rooted local. Off for code that uses the engine, on everywhere else.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12)
  set_property(TARGET PkgConfig::MOZJS APPEND PROPERTY INTERFACE_COMPILE_OPTIONS -Wno-dangling-pointer)
endif()
pkg_check_modules(LUA51  REQUIRED IMPORTED_TARGET lua5.1)
pkg_check_modules(FTGL   REQUIRED IMPORTED_TARGET ftgl)
pkg_check_modules(ODE    REQUIRED IMPORTED_TARGET ode)
pkg_check_modules(OPENTHREADS REQUIRED IMPORTED_TARGET openthreads)
pkg_check_modules(GTK3   REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libavutil)
pkg_check_modules(ENET   REQUIRED IMPORTED_TARGET libenet)
pkg_check_modules(LZMA   IMPORTED_TARGET liblzma)

find_program(TOLUA_EXECUTABLE NAMES tolua++5.1 REQUIRED)
find_library(TOLUA_LIBRARY NAMES tolua++5.1 REQUIRED)
find_path(TOLUA_INCLUDE_DIR tolua++.h REQUIRED)
add_library(tolua STATIC IMPORTED)
set_target_properties(tolua PROPERTIES IMPORTED_LOCATION "${TOLUA_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${TOLUA_INCLUDE_DIR}" INTERFACE_LINK_LIBRARIES PkgConfig::LUA51)

if(QX3_TESTS)
  find_package(GTest REQUIRED)
endif()
if(QX3_BENCH)
  find_package(benchmark QUIET)
  if(NOT benchmark_FOUND)
    set(QX3_BENCH OFF)
  endif()
endif()

# tolua++5.1 exits 0 even on a parse error or a missing input file: delete the old output first and
# check that a new one exists afterwards.
function(tolua_bind name pkg workdir)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${name}_bind.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${out}
    COMMAND ${TOLUA_EXECUTABLE} -n ${name} -o ${out} ${pkg}
    COMMAND ${CMAKE_COMMAND} -E cat ${out} > /dev/null
    DEPENDS ${pkg}
    WORKING_DIRECTORY ${workdir}
    COMMENT "tolua++ ${pkg}" VERBATIM)
  set(${name}_BIND ${out} PARENT_SCOPE)
endfunction()
