# The layers, kept by the build: each folder of src/ (a part) and of apps/
# shows its headers to a target only through a folder of its own in the build
# tree, which holds nothing but a link to the part's sources. "fanet/record.h"
# therefore resolves only in a target that links tarvo_fanet (directly or
# through a part it links); a part that includes what it does not link fails
# to compile.
#
# tarvo_part_headers(TARGET): TARGET, defined in a part's CMakeLists.txt,
# publishes that part's folder as "<folder>/...".
function(tarvo_part_headers target)
  get_filename_component(part "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  set(root "${CMAKE_BINARY_DIR}/parts/${part}")
  if(NOT EXISTS "${root}/${part}")
    file(MAKE_DIRECTORY "${root}")
    # A copy where links cannot be made (a Windows host without the right to
    # make them); configure again after moving files then.
    file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}" "${root}/${part}" SYMBOLIC COPY_ON_ERROR)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE "${root}")
  else()
    target_include_directories(${target} PUBLIC "${root}")
  endif()
endfunction()
