# What `cmake --install` puts where, and the packages CPack makes of it:
#   Linux and macOS: bin/tarvo-cli and its manual page; CPack makes a Debian
#     package (release preset: build/release/tarvo_<version>_<arch>.deb).
#   Windows: tarvo.exe, tarvo-cli.exe, README.md and LICENSE side by side;
#     CPack makes a zip (windows preset: build/windows/tarvo-<version>-windows-x86_64.zip).
# Everything installed belongs to the component "tarvo", so nothing else a
# build holds (test libraries and the like) ever reaches a package.
set(TARVO_COMPONENT tarvo)

if(WIN32)
  install(TARGETS tarvo tarvo-cli RUNTIME DESTINATION . COMPONENT ${TARVO_COMPONENT})
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .
          COMPONENT ${TARVO_COMPONENT})
else()
  include(GNUInstallDirs)
  install(TARGETS tarvo-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${TARVO_COMPONENT})
  # The manual page with this version in its footer, gzipped as Debian wants.
  set(man_page ${CMAKE_CURRENT_BINARY_DIR}/man/tarvo-cli.1)
  set(TARVO_VERSION ${PROJECT_VERSION})
  configure_file(${PROJECT_SOURCE_DIR}/docs/tarvo-cli.1 ${man_page} @ONLY)
  file(ARCHIVE_CREATE OUTPUT ${man_page}.gz PATHS ${man_page} FORMAT raw COMPRESSION GZip)
  install(FILES ${man_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${TARVO_COMPONENT})
  # Debian's place for the licence is <doc>/copyright.
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT ${TARVO_COMPONENT})
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright
          COMPONENT ${TARVO_COMPONENT})
endif()

set(CPACK_PACKAGE_NAME tarvo)
set(CPACK_PACKAGE_VENDOR "the Tarvo developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Log and decode the traffic of a FANET radio receiver on a serial port")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_COMPONENTS_ALL ${TARVO_COMPONENT})
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
  set(CPACK_PACKAGE_FILE_NAME tarvo-${PROJECT_VERSION}-windows-x86_64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL OFF)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # tarvo_<version>_<arch>.deb
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "the Tarvo developers")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
         "tarvo-cli logs every line a FANET receiver sends and prints the tracking, name,\n"
         "message and weather frames as readable lines; it also decodes logs again and\n"
         "plays a simulated receiver.")
  # The libraries it links (libc, libstdc++), found by dpkg-shlibdeps.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
