# The man page of quabrix-host, written by help2man (Debian) from the built
# host's --help and its subcommands' (cmake/write_man_page.cmake), with the
# sections of docs/quabrix-host.h2m. Sets QX_MAN_PAGE.
find_program(QX_HELP2MAN help2man REQUIRED)
set(QX_MAN_PAGE ${PROJECT_BINARY_DIR}/share/man/man1/quabrix-host.1)
add_custom_command(OUTPUT ${QX_MAN_PAGE}
  COMMAND ${CMAKE_COMMAND} -DHELP2MAN=${QX_HELP2MAN} -DHOST=$<TARGET_FILE:quabrix-host>
    -DVERSION=${PROJECT_VERSION} -DSECTIONS=${PROJECT_SOURCE_DIR}/docs/quabrix-host.h2m
    -DBUILD_LIBRARY_DIR=${QX_LIBRARY_DIR} -DINSTALL_LIBRARY_DIR=${QX_INSTALL_LIBRARY_DIR}
    -DOUTPUT=${QX_MAN_PAGE} -P ${PROJECT_SOURCE_DIR}/cmake/write_man_page.cmake
  DEPENDS quabrix-host ${PROJECT_SOURCE_DIR}/docs/quabrix-host.h2m ${PROJECT_SOURCE_DIR}/cmake/write_man_page.cmake
  COMMENT "Man page of quabrix-host"
  VERBATIM)
add_custom_target(man_page ALL DEPENDS ${QX_MAN_PAGE})
