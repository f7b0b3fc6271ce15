# Mirrors a data folder into the build folder as symbolic links, so that what the build makes from
# the data (compiled models beside their sources, the interface font) lands in the build folder
# and never in the checkout. Run as a script:
#   cmake -DSOURCE=<folder> -DTARGET=<folder> -DSTAMP=<file> -P MirrorDemoData.cmake
# Every file of SOURCE (but compiled models, which the build makes) gets a link at the same place
# under TARGET; links whose file has gone from SOURCE are removed; the files the build made in
# TARGET (real files, not links) are left alone. STAMP is touched when done.
if(NOT SOURCE OR NOT TARGET OR NOT STAMP)
  message(FATAL_ERROR "MirrorDemoData.cmake needs SOURCE, TARGET and STAMP")
endif()
file(GLOB_RECURSE _files RELATIVE ${SOURCE} ${SOURCE}/*)
list(FILTER _files EXCLUDE REGEX "\\.mdl$")
foreach(_f ${_files})
  set(_link ${TARGET}/${_f})
  if(IS_SYMLINK ${_link})
    file(READ_SYMLINK ${_link} _to)
    if(_to STREQUAL ${SOURCE}/${_f})
      continue()
    endif()
  endif()
  get_filename_component(_dir ${_link} DIRECTORY)
  file(MAKE_DIRECTORY ${_dir})
  file(REMOVE ${_link})
  file(CREATE_LINK ${SOURCE}/${_f} ${_link} SYMBOLIC)
endforeach()
# Links to files that are gone.
file(GLOB_RECURSE _links LIST_DIRECTORIES false ${TARGET}/*)
foreach(_l ${_links})
  if(IS_SYMLINK ${_l} AND NOT EXISTS ${_l})
    file(REMOVE ${_l})
  endif()
endforeach()
file(TOUCH ${STAMP})
