# libmosquitto and protobuf-lite for the Windows build. Debian ships no
# mingw build of either, so both are cross-built from Debian's own source
# packages, which tools/setup.sh fetches into build/deps/ once: only the
# static client library of mosquitto (no broker, apps, plugins, threads,
# cJSON or TLS: OpenSSL has no mingw build in Debian either) and only the
# lite runtime of protobuf, the same 3.21 release as Debian's protoc, so
# the generated code matches it. Without the sources the build has no MQTT
# publisher, and says so.
set(QX_MOSQUITTO_SOURCE ${PROJECT_SOURCE_DIR}/build/deps/mosquitto/src CACHE PATH
  "Debian's source of mosquitto (tools/setup.sh fetches it)")
set(QX_PROTOBUF_SOURCE ${PROJECT_SOURCE_DIR}/build/deps/protobuf/src CACHE PATH
  "Debian's source of protobuf (tools/setup.sh fetches it)")

if(NOT EXISTS ${QX_MOSQUITTO_SOURCE}/lib/mosquitto.c OR NOT EXISTS ${QX_PROTOBUF_SOURCE}/cmake/CMakeLists.txt)
  message(STATUS "No mosquitto or protobuf source in build/deps: this build has no MQTT publisher (run tools/setup.sh)")
  return()
endif()

include(ExternalProject)
# The inner builds keep to the tree's limit of compiler jobs.
set(mingw_cross_jobs 6)
set(mingw_cross_args
  -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchain-mingw-i686.cmake
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CROSSCOMPILING_EMULATOR=)

set(mosquitto_build ${PROJECT_BINARY_DIR}/deps/mosquitto)
set(mosquitto_library ${mosquitto_build}/lib/libmosquitto_static.a)
ExternalProject_Add(mosquitto_mingw
  PREFIX ${mosquitto_build}/work
  SOURCE_DIR ${QX_MOSQUITTO_SOURCE}
  BINARY_DIR ${mosquitto_build}
  CMAKE_ARGS ${mingw_cross_args}
    -DWITH_STATIC_LIBRARIES=ON -DWITH_THREADING=OFF -DWITH_TLS=OFF -DWITH_TLS_PSK=OFF
    -DWITH_CJSON=OFF -DWITH_BROKER=OFF -DWITH_APPS=OFF -DWITH_CLIENTS=OFF -DWITH_PLUGINS=OFF
    -DWITH_LIB_CPP=OFF -DDOCUMENTATION=OFF -DWITH_SRV=OFF
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target libmosquitto_static -j ${mingw_cross_jobs}
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${mosquitto_library}
  LOG_CONFIGURE ON LOG_BUILD ON LOG_OUTPUT_ON_FAILURE ON)
add_library(qx_libmosquitto STATIC IMPORTED GLOBAL)
set_target_properties(qx_libmosquitto PROPERTIES
  IMPORTED_LOCATION ${mosquitto_library}
  INTERFACE_INCLUDE_DIRECTORIES ${QX_MOSQUITTO_SOURCE}/include
  INTERFACE_COMPILE_DEFINITIONS LIBMOSQUITTO_STATIC
  INTERFACE_LINK_LIBRARIES ws2_32)
add_dependencies(qx_libmosquitto mosquitto_mingw)

set(protobuf_build ${PROJECT_BINARY_DIR}/deps/protobuf)
set(protobuf_library ${protobuf_build}/libprotobuf-lite.a)
ExternalProject_Add(protobuf_mingw
  PREFIX ${protobuf_build}/work
  SOURCE_DIR ${QX_PROTOBUF_SOURCE}
  SOURCE_SUBDIR cmake
  BINARY_DIR ${protobuf_build}
  CMAKE_ARGS ${mingw_cross_args}
    -Dprotobuf_BUILD_TESTS=OFF -Dprotobuf_BUILD_PROTOC_BINARIES=OFF -Dprotobuf_BUILD_SHARED_LIBS=OFF
    -Dprotobuf_WITH_ZLIB=OFF -Dprotobuf_BUILD_EXAMPLES=OFF -Dprotobuf_INSTALL=OFF
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target libprotobuf-lite -j ${mingw_cross_jobs}
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${protobuf_library}
  LOG_CONFIGURE ON LOG_BUILD ON LOG_OUTPUT_ON_FAILURE ON)
add_library(qx_protobuf_lite STATIC IMPORTED GLOBAL)
set_target_properties(qx_protobuf_lite PROPERTIES
  IMPORTED_LOCATION ${protobuf_library}
  INTERFACE_INCLUDE_DIRECTORIES ${QX_PROTOBUF_SOURCE}/src)
add_dependencies(qx_protobuf_lite protobuf_mingw)
message(STATUS "libmosquitto, protobuf-lite: cross-built from ${QX_MOSQUITTO_SOURCE}, ${QX_PROTOBUF_SOURCE}")
