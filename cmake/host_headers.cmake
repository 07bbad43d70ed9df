# Header-only libraries from the build machine's /usr/include (Debian's -dev
# packages). A native build uses them in place; a cross build gets a copy
# staged in the build tree, so that the host's /usr/include, with glibc's
# headers, stays off the include path.
#
# tarvo_host_headers(TARGET_NAME ENTRY...): an INTERFACE target TARGET_NAME
# whose include directory holds each ENTRY (a header file or a folder) found
# in /usr/include (natively: wherever this machine keeps headers); fails with
# the package to install when one is missing.
function(tarvo_host_headers target package)
  set(entries ${ARGN})
  list(GET entries 0 first)
  if(CMAKE_CROSSCOMPILING)
    find_path(${target}_HOST_INCLUDE ${first} PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
  else()
    find_path(${target}_HOST_INCLUDE ${first})
  endif()
  if(NOT ${target}_HOST_INCLUDE)
    message(FATAL_ERROR "${first} not found in /usr/include: install ${package} (scripts/setup)")
  endif()
  set(include ${${target}_HOST_INCLUDE})
  if(CMAKE_CROSSCOMPILING)
    set(include ${CMAKE_BINARY_DIR}/_deps/${target}/include)
    foreach(entry ${entries})
      get_filename_component(parent ${entry} DIRECTORY)
      file(COPY ${${target}_HOST_INCLUDE}/${entry} DESTINATION ${include}/${parent})
    endforeach()
  endif()
  add_library(${target} INTERFACE)
  target_include_directories(${target} SYSTEM INTERFACE ${include})
endfunction()
