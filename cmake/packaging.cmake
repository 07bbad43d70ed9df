# What `cmake --install` puts where, and the packages CPack makes of it:
#   Linux and macOS: bin/tarvo-cli and its manual page; CPack makes a Debian
#     package (release preset: build/release/tarvo_<version>_<arch>.deb; the
#     arm64 and armhf presets: the same for the Raspberry Pi). On Linux the
#     package also holds the station's service (docs/station.md).
#   Windows: tarvo.exe, tarvo-cli.exe, README.md and LICENSE side by side;
#     CPack makes a zip (windows preset: build/windows/tarvo-<version>-windows-x86_64.zip).
# Everything installed belongs to the component "tarvo" (or, the station's
# files, "station"), so nothing else a build holds (test libraries and the
# like) ever reaches a package.
set(TARVO_COMPONENT tarvo)

if(WIN32)
  install(TARGETS tarvo tarvo-cli RUNTIME DESTINATION . COMPONENT ${TARVO_COMPONENT})
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .
          COMPONENT ${TARVO_COMPONENT})
else()
  include(GNUInstallDirs)
  # Debian wants a name and an address; the project has no list yet, so the
  # address is a reserved one that reaches nobody (set your own when you
  # build packages for others).
  set(TARVO_PACKAGE_MAINTAINER "the Tarvo developers <packages@tarvo.invalid>"
      CACHE STRING "The Debian package's Maintainer: a name and an address")
  install(TARGETS tarvo-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${TARVO_COMPONENT})
  # Debian's gzip: the strongest compression and no time stamp in the
  # header, so the same sources give the same files.
  find_program(TARVO_GZIP gzip REQUIRED)
  function(tarvo_gzip file)
    execute_process(COMMAND ${TARVO_GZIP} -9nc ${file} OUTPUT_FILE ${file}.gz COMMAND_ERROR_IS_FATAL ANY)
  endfunction()
  # The manual page with this version in its footer.
  set(man_page ${CMAKE_CURRENT_BINARY_DIR}/man/tarvo-cli.1)
  set(TARVO_VERSION ${PROJECT_VERSION})
  configure_file(${PROJECT_SOURCE_DIR}/docs/tarvo-cli.1 ${man_page} @ONLY)
  tarvo_gzip(${man_page})
  install(FILES ${man_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${TARVO_COMPONENT})
  # Debian's place for the licence is <doc>/copyright.
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT ${TARVO_COMPONENT})
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright
          COMPONENT ${TARVO_COMPONENT})
  # Debian wants a changelog beside them, in its format; the project keeps
  # its history in git.
  set(changelog ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog)
  string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  file(WRITE ${changelog}
       "tarvo (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
       "  * Tarvo ${PROJECT_VERSION}; the changes are in the project's git history.\n\n"
       " -- ${TARVO_PACKAGE_MAINTAINER}  ${changelog_date}\n")
  tarvo_gzip(${changelog})
  install(FILES ${changelog}.gz DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT ${TARVO_COMPONENT})
endif()

# The ground station (docs/station.md): a systemd unit, the user it runs as
# and its settings file. They name /usr/bin/tarvo-cli and /etc/tarvo, so only
# the package installs them (component "station", left out of a plain
# `cmake --install`, which may go to /usr/local).
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(TARVO_STATION_COMPONENT station)
  set(packaging ${PROJECT_SOURCE_DIR}/apps/tarvo-cli/station)
  install(FILES ${packaging}/tarvo-station.service DESTINATION /usr/lib/systemd/system
          COMPONENT ${TARVO_STATION_COMPONENT} EXCLUDE_FROM_ALL)
  install(FILES ${packaging}/tarvo.sysusers DESTINATION /usr/lib/sysusers.d RENAME tarvo.conf
          COMPONENT ${TARVO_STATION_COMPONENT} EXCLUDE_FROM_ALL)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/station.conf.example DESTINATION /etc/tarvo RENAME station.conf
          COMPONENT ${TARVO_STATION_COMPONENT} EXCLUDE_FROM_ALL)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/station.md DESTINATION ${CMAKE_INSTALL_DOCDIR}
          COMPONENT ${TARVO_STATION_COMPONENT} EXCLUDE_FROM_ALL)
  # The settings are the keeper's: an upgrade never overwrites them.
  set(conffiles ${CMAKE_CURRENT_BINARY_DIR}/packaging/conffiles)
  file(WRITE ${conffiles} "/etc/tarvo/station.conf\n")
  # The maintainer scripts make the user, and tell systemd of the unit
  # without enabling or starting it.
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${conffiles} ${packaging}/debian/postinst ${packaging}/debian/prerm
                                         ${packaging}/debian/postrm)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # postinst runs systemd-sysusers.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "systemd | systemd-standalone-sysusers | systemd-sysusers")
endif()

set(CPACK_PACKAGE_NAME tarvo)
set(CPACK_PACKAGE_VENDOR "the Tarvo developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Log and decode the traffic of a FANET radio receiver on a serial port")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_COMPONENTS_ALL ${TARVO_COMPONENT} ${TARVO_STATION_COMPONENT})
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
  set(CPACK_PACKAGE_FILE_NAME tarvo-${PROJECT_VERSION}-windows-x86_64)
else()
  set(CPACK_GENERATOR DEB)
  # One package of the components, each installed by name, so that the
  # station's files (left out of a plain install) are in it.
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # tarvo_<version>_<arch>.deb
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TARVO_PACKAGE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
         "tarvo-cli logs every line a FANET receiver sends and prints the tracking, name,\n"
         "message and weather frames as readable lines; it also decodes logs again and\n"
         "plays a simulated receiver. The service tarvo-station (not enabled by\n"
         "installing) runs it as a ground station set up in /etc/tarvo/station.conf.")
  # The libraries it links (libc, libstdc++), found by dpkg-shlibdeps; in a
  # cross build among the target architecture's packages (scripts/package
  # runs CPack with DEB_HOST_ARCH set to it).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  if(TARVO_DEB_ARCH)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${TARVO_DEB_ARCH})
  endif()
endif()
include(CPack)
