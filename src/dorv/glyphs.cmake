# The packed-name glyph table is generated at build time from the C library's GB2312 converter.
add_executable(dorv_make_glyphs ${CMAKE_CURRENT_LIST_DIR}/glyphgen/make_glyphs.cpp)
target_compile_options(dorv_make_glyphs PRIVATE ${QX3_WARNINGS})
set(_glyphs ${CMAKE_CURRENT_BINARY_DIR}/name_glyphs.cpp)
add_custom_command(OUTPUT ${_glyphs}
  COMMAND dorv_make_glyphs ${_glyphs}
  DEPENDS dorv_make_glyphs
  COMMENT "Generating the packed-name glyph table" VERBATIM)
target_sources(dorv PRIVATE ${_glyphs})
