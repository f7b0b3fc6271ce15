# Packs a small folder with arcbuild and lists the archive back: member names are normalised,
# text is enciphered, binary is not, and a name clash after normalisation fails the build.
#   cmake -DARCBUILD=<path> -DWORK=<folder> -P roundtrip.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/in/Terrain/Sub)
file(WRITE ${WORK}/in/Terrain/ReadMe.TXT "hello\r\nworld\n")
string(ASCII 200 201 202 _binary)
file(WRITE ${WORK}/in/Terrain/Sub/Blob.BIN "${_binary}")

execute_process(COMMAND ${ARCBUILD} ${WORK}/in ${WORK}/dunarc.k5test RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "arcbuild failed: ${rc}")
endif()
execute_process(COMMAND ${ARCBUILD} -l ${WORK}/dunarc.k5test OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
set(expected "terrain/readme.txt 13 enciphered\nterrain/sub/blob.bin 3\n")
if(NOT rc EQUAL 0 OR NOT listing STREQUAL expected)
  message(FATAL_ERROR "unexpected listing:\n${listing}")
endif()

execute_process(COMMAND ${ARCBUILD} ${WORK}/in ${WORK}/other.bin RESULT_VARIABLE rc ERROR_QUIET)
if(rc EQUAL 0)
  message(FATAL_ERROR "an archive name not beginning dunarc.k5 was accepted")
endif()

file(WRITE ${WORK}/in/terrain/readme.txt "clash")
execute_process(COMMAND ${ARCBUILD} ${WORK}/in ${WORK}/dunarc.k5clash RESULT_VARIABLE rc ERROR_QUIET)
if(rc EQUAL 0 OR EXISTS ${WORK}/dunarc.k5clash)
  message(FATAL_ERROR "two files with one member name were packed")
endif()
file(REMOVE_RECURSE ${WORK})
