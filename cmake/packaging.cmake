# CPack: a .deb of the installed tree on Linux (its dependencies found by
# dpkg-shlibdeps), a zip of it for the Windows build. Run cpack in the build
# folder after building (docs/install.md).
set(CPACK_PACKAGE_NAME quabrix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "PLC program libraries and the reference host that runs them")
set(CPACK_PACKAGE_DESCRIPTION
  "The quabrix PLC programs as shared libraries with their project descriptions, the reference host\nquabrix-host (live runs, simulated runs, scenarios, traces, a service with Modbus TCP), the C\nheader of the library interface, the documentation and the example scenarios.")
set(CPACK_PACKAGE_CONTACT "quabrix developers")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
# Without debug information: the build folder keeps it.
set(CPACK_STRIP_FILES ON)
if(QX_WINDOWS)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION misc)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # --png draws through rsvg-convert; GTKWave reads the VCD traces.
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "librsvg2-bin, gtkwave")
endif()
include(CPack)
