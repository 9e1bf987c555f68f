# libmodbus for the Windows build. Debian ships no mingw build of it, so it
# is cross-built from Debian's own source package, which tools/setup.sh
# fetches into build/deps/libmodbus once. Built from a copy (autoreconf
# writes into the tree), installed into this build tree and linked
# statically with ws2_32. Without the source the build has no Modbus
# server, and says so.
set(QX_LIBMODBUS_SOURCE ${PROJECT_SOURCE_DIR}/build/deps/libmodbus/src CACHE PATH
  "Debian's source of libmodbus (tools/setup.sh fetches it)")

if(NOT EXISTS ${QX_LIBMODBUS_SOURCE}/src/modbus.c)
  message(STATUS "No libmodbus source in ${QX_LIBMODBUS_SOURCE}: this build has no Modbus server (run tools/setup.sh)")
  return()
endif()

include(ExternalProject)
set(libmodbus_prefix ${PROJECT_BINARY_DIR}/deps/libmodbus)
set(libmodbus_library ${libmodbus_prefix}/lib/libmodbus.a)
ExternalProject_Add(libmodbus_mingw
  PREFIX ${libmodbus_prefix}/work
  DOWNLOAD_COMMAND ${CMAKE_COMMAND} -E copy_directory ${QX_LIBMODBUS_SOURCE} <SOURCE_DIR>
  BUILD_IN_SOURCE ON
  CONFIGURE_COMMAND autoreconf -fi
    COMMAND ./configure --host=i686-w64-mingw32 --prefix=${libmodbus_prefix}
      --enable-static --disable-shared --without-documentation --disable-tests
  BUILD_COMMAND make -C src
  INSTALL_COMMAND make -C src install
  BUILD_BYPRODUCTS ${libmodbus_library}
  LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON LOG_OUTPUT_ON_FAILURE ON)

file(MAKE_DIRECTORY ${libmodbus_prefix}/include)
add_library(qx_libmodbus STATIC IMPORTED GLOBAL)
set_target_properties(qx_libmodbus PROPERTIES
  IMPORTED_LOCATION ${libmodbus_library}
  INTERFACE_INCLUDE_DIRECTORIES ${libmodbus_prefix}/include
  INTERFACE_LINK_LIBRARIES ws2_32)
add_dependencies(qx_libmodbus libmodbus_mingw)
message(STATUS "libmodbus: cross-built from ${QX_LIBMODBUS_SOURCE}")
