# qx_add_deliverable(NAME PROGRAM TYPE): one PLC program library from the
# sources of projects/NAME, with its project description NAME.json beside it.
function(qx_add_deliverable name)
  cmake_parse_arguments(ARG "" "PROGRAM" "" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} SHARED ${sources})
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name}
    RUNTIME_OUTPUT_DIRECTORY ${QX_LIBRARY_DIR} LIBRARY_OUTPUT_DIRECTORY ${QX_LIBRARY_DIR})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE qx_runtime qx_platform qx_library_options)
  qx_add_project_description(${name} ${ARG_PROGRAM})
  set_property(GLOBAL APPEND PROPERTY QX_DELIVERABLES ${name})
endfunction()

# The description is written by a tool built for the build machine from the
# program's declaration, so it is the same for every target.
function(qx_add_project_description name program)
  set(out ${QX_LIBRARY_DIR}/${name}.json)
  set(tool ${CMAKE_CURRENT_BINARY_DIR}/describe_${name})
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${QX_HOST_CXX} -std=c++20 -Wall -Wextra -Werror
            -I${PROJECT_SOURCE_DIR}/include -I${PROJECT_SOURCE_DIR}/iec
            -I${CMAKE_CURRENT_SOURCE_DIR}
            -include ${CMAKE_CURRENT_SOURCE_DIR}/program.h
            -DQX_PROGRAM_TYPE=${program} -DQX_DELIVERABLE=${name}
            -MD -MF ${tool}.d -MT ${out}
            ${PROJECT_SOURCE_DIR}/iec/describe_project.cpp -o ${tool}
    COMMAND ${tool} ${out}
    DEPFILE ${tool}.d
    DEPENDS ${PROJECT_SOURCE_DIR}/iec/describe_project.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/program.h
    COMMENT "Project description of ${name}"
    VERBATIM)
  add_custom_target(${name}_description ALL DEPENDS ${out})
endfunction()
