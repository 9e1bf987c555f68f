# What cmake --install puts where (GNUInstallDirs): the host in bin/, each
# deliverable with its project description in lib/quabrix/, the public
# headers in include/, README, docs and examples in share/doc/quabrix/, and
# on Linux the man page and the bash completion. Test-only fixtures stay
# out. cmake/packaging.cmake makes the .deb (Windows: a zip) from it.
get_property(qx_deliverables GLOBAL PROPERTY QX_DELIVERABLES)

install(TARGETS quabrix-host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The import libraries of the Windows DLLs serve no host: left out.
install(TARGETS ${qx_deliverables}
  LIBRARY DESTINATION ${QX_INSTALL_LIBRARY_DIR}
  RUNTIME DESTINATION ${QX_INSTALL_LIBRARY_DIR}
  ARCHIVE DESTINATION ${QX_INSTALL_LIBRARY_DIR} EXCLUDE_FROM_ALL)
foreach(deliverable ${qx_deliverables})
  install(FILES ${QX_LIBRARY_DIR}/${deliverable}.json DESTINATION ${QX_INSTALL_LIBRARY_DIR})
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/include/quabrix.h ${PROJECT_SOURCE_DIR}/include/quabrix_internals.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}
  PATTERN "*.h2m" EXCLUDE)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

if(NOT QX_WINDOWS)
  include(${PROJECT_SOURCE_DIR}/cmake/man_page.cmake)
  install(FILES ${QX_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # The completion looks for the libraries where the host does.
  cmake_path(RELATIVE_PATH QX_INSTALL_FULL_LIBRARY_DIR BASE_DIRECTORY ${CMAKE_INSTALL_FULL_BINDIR}
    OUTPUT_VARIABLE QX_INSTALLED_LIBRARY_DIR)
  set(QX_COMPLETION ${PROJECT_BINARY_DIR}/share/bash-completion/completions/quabrix-host)
  configure_file(${PROJECT_SOURCE_DIR}/tools/quabrix-host-completion.bash.in ${QX_COMPLETION} @ONLY)
  install(FILES ${QX_COMPLETION} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endif()

include(${PROJECT_SOURCE_DIR}/cmake/packaging.cmake)
