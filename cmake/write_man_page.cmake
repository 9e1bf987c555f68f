# cmake -P: writes the man page OUTPUT with HELP2MAN from HOST's --help, the
# subcommands' --help as a section of their own, and the sections of
# SECTIONS. The host runs by its name from PATH, so its usage lines read
# "quabrix-host", and the library folder it shows as default is the
# installed one, not this build's.
get_filename_component(bin ${HOST} DIRECTORY)
get_filename_component(output_dir ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${output_dir})
set(subcommands ${OUTPUT}.subcommands.h2m)
file(WRITE ${subcommands} "[SUBCOMMANDS]\n")
foreach(subcommand serve modbus-map)
  execute_process(COMMAND ${HOST} ${subcommand} --help OUTPUT_VARIABLE help COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\\" "\\e" help "${help}")
  file(APPEND ${subcommands} ".SS quabrix-host ${subcommand}\n.nf\n${help}.fi\n")
endforeach()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env "PATH=${bin}:$ENV{PATH}"
    ${HELP2MAN} --no-info --no-discard-stderr --version-string=${VERSION}
      "--name=runs quabrix PLC program libraries, live or simulated"
      --include=${SECTIONS} --include=${subcommands} --output=${OUTPUT}.new quabrix-host
  COMMAND_ERROR_IS_FATAL ANY)
file(READ ${OUTPUT}.new page)
string(REPLACE "-" "\\-" escaped_build_dir "${BUILD_LIBRARY_DIR}")
foreach(build_dir "${BUILD_LIBRARY_DIR}" "${escaped_build_dir}")
  string(REPLACE "${build_dir}" "PREFIX/${INSTALL_LIBRARY_DIR}" page "${page}")
endforeach()
file(WRITE ${OUTPUT} "${page}")
file(REMOVE ${OUTPUT}.new ${subcommands})
