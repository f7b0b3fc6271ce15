# Mirrors a data folder into the build folder as symbolic links, so that what the build makes from
# the data (compiled models beside their sources, the interface font) lands in the build folder
# and never in the checkout. Run as a script:
#   cmake -DMIRROR_FROM=<folder> -DMIRROR_TO=<folder> -DMIRROR_STAMP=<file> -P MirrorDemoData.cmake
# Every file of MIRROR_FROM (but compiled models, which the build makes) gets a link at the same
# place under MIRROR_TO; links whose file has gone from MIRROR_FROM are removed; the files the build
# made in MIRROR_TO (real files, not links) are left alone. MIRROR_STAMP is touched when done.
if(NOT MIRROR_FROM OR NOT MIRROR_TO OR NOT MIRROR_STAMP)
  message(FATAL_ERROR "MirrorDemoData.cmake needs MIRROR_FROM, MIRROR_TO and MIRROR_STAMP")
endif()
file(GLOB_RECURSE _files RELATIVE ${MIRROR_FROM} ${MIRROR_FROM}/*)
list(FILTER _files EXCLUDE REGEX "\\.mdl$")
foreach(_f ${_files})
  set(_link ${MIRROR_TO}/${_f})
  # A file the build made there (the font) stays.
  if(EXISTS ${_link} AND NOT IS_SYMLINK ${_link})
    continue()
  endif()
  if(IS_SYMLINK ${_link})
    file(READ_SYMLINK ${_link} _to)
    if(_to STREQUAL ${MIRROR_FROM}/${_f})
      continue()
    endif()
  endif()
  get_filename_component(_dir ${_link} DIRECTORY)
  file(MAKE_DIRECTORY ${_dir})
  file(REMOVE ${_link})
  file(CREATE_LINK ${MIRROR_FROM}/${_f} ${_link} SYMBOLIC)
endforeach()
# Links to files that are gone.
file(GLOB_RECURSE _links LIST_DIRECTORIES false ${MIRROR_TO}/*)
foreach(_l ${_links})
  if(IS_SYMLINK ${_l} AND NOT EXISTS ${_l})
    file(REMOVE ${_l})
  endif()
endforeach()
file(TOUCH ${MIRROR_STAMP})
