# qx_add_deliverable(NAME [OUTPUT_DIR DIR]): one PLC program library from
# the sources of the current folder and the program declared in its
# program.h, with its project description NAME.json beside it. The build
# writes the unit that follows from the declaration (the program's init,
# the resource and the configuration) and compiles it with the library.
# Libraries land in QX_LIBRARY_DIR unless OUTPUT_DIR says otherwise.
function(qx_add_deliverable name)
  cmake_parse_arguments(ARG "" "OUTPUT_DIR" "" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "qx_add_deliverable(${name}): unexpected ${ARG_UNPARSED_ARGUMENTS}; "
      "the program type comes from QX_DECLARE_PROGRAM in program.h")
  endif()
  qx_add_plc_library(${name} OUTPUT_DIR "${ARG_OUTPUT_DIR}")
  qx_add_program_unit(${name})
  qx_add_project_description(${name} ${QX_OUT_DIR})
  if(NOT ARG_OUTPUT_DIR)
    set_property(GLOBAL APPEND PROPERTY QX_DELIVERABLES ${name})
  endif()
endfunction()

# qx_add_plc_library(NAME [OUTPUT_DIR DIR]): the library alone, for
# hand-written configuration units. A library built into its own OUTPUT_DIR
# is a test-only fixture and is listed in the global property QX_FIXTURES.
function(qx_add_plc_library name)
  cmake_parse_arguments(ARG "" "OUTPUT_DIR" "" ${ARGN})
  set(out_dir ${QX_LIBRARY_DIR})
  if(ARG_OUTPUT_DIR)
    set(out_dir ${ARG_OUTPUT_DIR})
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} SHARED ${sources})
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name}
    RUNTIME_OUTPUT_DIRECTORY ${out_dir} LIBRARY_OUTPUT_DIRECTORY ${out_dir})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE qx_exported_blocks qx_runtime qx_platform qx_library_options qx_warnings)
  if(ARG_OUTPUT_DIR)
    set_property(GLOBAL APPEND PROPERTY QX_FIXTURES ${name})
  endif()
  set(QX_OUT_DIR ${out_dir} PARENT_SCOPE)
endfunction()

# The unit every deliverable has alike, written into the build folder: it
# includes program.h so that QX_DECLARE_PROGRAM defines the rest there.
function(qx_add_program_unit name)
  set(header ${CMAKE_CURRENT_SOURCE_DIR}/program.h)
  set(unit ${CMAKE_CURRENT_BINARY_DIR}/program_unit.cpp)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/program_unit.cpp.in ${unit} @ONLY)
  target_sources(${name} PRIVATE ${unit})
endfunction()

# The description is written by a tool built for the build machine from the
# program's declaration, so it is the same for every target.
function(qx_add_project_description name out_dir)
  set(out ${out_dir}/${name}.json)
  set(tool ${CMAKE_CURRENT_BINARY_DIR}/describe_${name})
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${QX_HOST_CXX} -std=c++20 -Wall -Wextra -Werror
            -I${PROJECT_SOURCE_DIR}/include -I${PROJECT_SOURCE_DIR}/model -I${PROJECT_SOURCE_DIR}/iec
            -I${CMAKE_CURRENT_SOURCE_DIR}
            -include ${CMAKE_CURRENT_SOURCE_DIR}/program.h
            -DQX_DELIVERABLE=${name}
            -MD -MF ${tool}.d -MT ${out}
            ${PROJECT_SOURCE_DIR}/iec/describe_project.cpp -o ${tool}
    COMMAND ${tool} ${out}
    DEPFILE ${tool}.d
    DEPENDS ${PROJECT_SOURCE_DIR}/iec/describe_project.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/program.h
    COMMENT "Project description of ${name}"
    VERBATIM)
  add_custom_target(${name}_description ALL DEPENDS ${out})
  add_dependencies(${name} ${name}_description)
endfunction()
