# The fuzz build's coverage. Every module is compiled with the fuzzer's coverage (an 8-bit counter
# for each branch, a trace of each comparison) and AddressSanitizer and UndefinedBehaviorSanitizer.
# After each input the fuzzer clears and reads every counter of the program and weighs each one the
# input set, so two things cost every input without guiding the search:
# - code a target never reaches: each function and its counters go to a section of their own, as
#   do the sanitizer's records of globals, and the targets' links drop what nothing reaches;
# - code whose branches and comparisons say nothing about the input (cmake/fuzz_uncovered.txt):
#   compiled without coverage, still with the sanitizers.
# Debugging information is line tables only (what a sanitizer report names), which halves the
# objects and the links.
add_compile_options(-ffunction-sections -fdata-sections -gline-tables-only)
if(QX3_SANITIZE)
  add_compile_options(-fsanitize-address-globals-dead-stripping)
endif()
# The compiler cache keys on the option, not the file's text: the list goes under a name that
# carries its text's hash, and the option names it relative to the build folder (where Ninja runs
# every compile), so that every clone's fuzz build shares the cache.
file(MD5 ${CMAKE_CURRENT_LIST_DIR}/fuzz_uncovered.txt _hash)
set(QX3_FUZZ_UNCOVERED_LIST fuzz_uncovered-${_hash}.txt)
configure_file(${CMAKE_CURRENT_LIST_DIR}/fuzz_uncovered.txt ${CMAKE_BINARY_DIR}/${QX3_FUZZ_UNCOVERED_LIST}
  COPYONLY)
add_compile_options(-fsanitize-coverage-ignorelist=${QX3_FUZZ_UNCOVERED_LIST})
