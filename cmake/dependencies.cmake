# The libraries from outside, each one target that carries its own settings;
# why each is here: docs/dependencies.md.
include(${CMAKE_CURRENT_LIST_DIR}/host_headers.cmake)

find_package(Threads REQUIRED)

# RapidJSON (Debian rapidjson-dev): JSON records, written and read. Its SSE2
# and SSE4.2 scans stay off for every file: RapidJSON 1.1.0's 16-byte scan
# lets the controls 0x1A-0x1F through unescaped, and a setting made in one
# file would decide at link time which scan every writer gets.
if(NOT TARGET tarvo_rapidjson)
  tarvo_host_headers(tarvo_rapidjson rapidjson-dev rapidjson)
endif()

# Standalone Asio (Debian libasio-dev): sockets and timers on every platform
# (the live map's server, the OGN uplink).
if(NOT TARGET tarvo_asio)
  tarvo_host_headers(tarvo_asio libasio-dev asio.hpp asio)
  target_compile_definitions(tarvo_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
  target_link_libraries(tarvo_asio INTERFACE Threads::Threads)
  if(WIN32)
    target_compile_definitions(tarvo_asio INTERFACE _WIN32_WINNT=0x0A00)
    target_link_libraries(tarvo_asio INTERFACE ws2_32 mswsock)
  endif()
endif()

# CLI11 (Debian libcli11-dev, header-only): tarvo-cli's options.
if(NOT TARGET tarvo_cli11)
  tarvo_host_headers(tarvo_cli11 libcli11-dev CLI)
endif()

# libmosquitto (Debian libmosquitto-dev): the MQTT client of tarvo-cli's
# --mqtt and merge (src/mqtt/). Debian has no mingw build of it, so the
# Windows build goes without; everywhere else it is required. pkg-config
# finds it, in a cross build the target architecture's copy (the toolchain
# points PKG_CONFIG_LIBDIR there: libmosquitto-dev:<arch>); without
# pkg-config (macOS without it) the usual search.
if(NOT WIN32 AND NOT TARGET tarvo_mosquitto)
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(TARVO_MOSQUITTO QUIET IMPORTED_TARGET libmosquitto)
  endif()
  add_library(tarvo_mosquitto INTERFACE)
  if(TARVO_MOSQUITTO_FOUND)
    target_link_libraries(tarvo_mosquitto INTERFACE PkgConfig::TARVO_MOSQUITTO)
  else()
    find_path(TARVO_MOSQUITTO_INCLUDE mosquitto.h)
    find_library(TARVO_MOSQUITTO_LIBRARY mosquitto)
    if(NOT TARVO_MOSQUITTO_INCLUDE OR NOT TARVO_MOSQUITTO_LIBRARY)
      message(FATAL_ERROR "libmosquitto not found: install libmosquitto-dev (scripts/setup; "
                          "libmosquitto-dev:<arch> for a cross build)")
    endif()
    target_include_directories(tarvo_mosquitto SYSTEM INTERFACE ${TARVO_MOSQUITTO_INCLUDE})
    target_link_libraries(tarvo_mosquitto INTERFACE ${TARVO_MOSQUITTO_LIBRARY})
  endif()
endif()
