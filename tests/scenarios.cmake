# The example scenarios, run by the reference host: every one simulated on
# every preset, two in real time on Linux, and one run per kind of error,
# each expected to fail with its one line and its exit code. Each run has a
# working folder of its own, since the retain file lives there.
set(scenario_work ${CMAKE_CURRENT_BINARY_DIR}/scenario-runs)
set(examples ${path_prefix}${PROJECT_SOURCE_DIR}/examples)

function(qx_scenario_test name)
  file(MAKE_DIRECTORY ${scenario_work}/${name})
  add_test(NAME ${name} COMMAND ${ARGN} WORKING_DIRECTORY ${scenario_work}/${name})
endfunction()

# The same through sh, which keeps the command line in one argument.
function(qx_scenario_shell_test name command)
  file(MAKE_DIRECTORY ${scenario_work}/${name})
  add_test(NAME ${name} COMMAND sh -c "${command}" WORKING_DIRECTORY ${scenario_work}/${name})
endfunction()

foreach(deliverable ${deliverables})
  qx_scenario_test(scenario_${deliverable} quabrix-host ${deliverable} --fresh --sim
    --scenario ${examples}/${deliverable}.scenario)
endforeach()

# Real time: the same scenarios pass cycle for cycle. A longer tick gives a
# loaded machine room to hand each cycle's forces over in time; a run that
# still fell behind (exit 3, nothing judged) is tried again, up to three
# times, while a failed expectation (exit 2) fails at once.
if(NOT QX_WINDOWS)
  foreach(deliverable dorvik1 dorvik4)
    set(run "${host_command} ${deliverable} --fresh --tick-ns 50000000 --scenario ${examples}/${deliverable}.scenario")
    qx_scenario_shell_test(scenario_real_time_${deliverable}
      "for try in 1 2 3; do ${run}; code=$?; [ $code -ne 3 ] && exit $code; done; exit 3")
  endforeach()
endif()

# Scenarios and libraries that do not fit, written at configure time.
set(cases ${CMAKE_CURRENT_BINARY_DIR}/scenario-cases)
file(WRITE ${cases}/failing.scenario
  "@2 force IN_A TRUE\n@3 expect AND_OUT1 TRUE\n@4 expect IN_A TRUE\n")
file(WRITE ${cases}/broken_hold.scenario
  "@1..9 expect AND_OUT1 FALSE\n@5 force IN_A TRUE\n@5 force IN_B TRUE\n")
file(WRITE ${cases}/malformed.scenario "# fine\n@1 force IN_A TRUE\n@2 push IN_B\n")
file(WRITE ${cases}/unknown_variable.scenario "@1 force IN_A TRUE\n@4 expect IN_Q TRUE\n")
file(WRITE ${cases}/bad_value.scenario "@1 force IN_A TRUE\n@3 force IN_B maybe\n")
file(WRITE ${cases}/off_cycle.scenario "@30ms expect IN_A FALSE\n")
file(WRITE ${cases}/lib/broken${CMAKE_SHARED_LIBRARY_SUFFIX} "not a library\n")
foreach(library broken no_exports)
  file(WRITE ${cases}/lib/${library}.json
    "{\"deliverable\": \"${library}\", \"program\": \"NONE\", \"variables\": []}\n")
endforeach()
file(WRITE ${cases}/no_exports.c
  "int quabrix_no_exports(void);\nint quabrix_no_exports(void) { return 0; }\n")
add_library(no_exports SHARED ${cases}/no_exports.c)
target_link_libraries(no_exports PRIVATE qx_warnings)
set_target_properties(no_exports PROPERTIES PREFIX "" OUTPUT_NAME no_exports
  RUNTIME_OUTPUT_DIRECTORY ${cases}/lib LIBRARY_OUTPUT_DIRECTORY ${cases}/lib)

# name, expected exit code, the start of the one line on standard error,
# then the host's arguments.
function(qx_host_error name code message)
  list(JOIN ARGN " " arguments)
  qx_scenario_shell_test(${name} "${host_command} ${arguments} 2>&1 >/dev/null; echo exit=$?")
  set_tests_properties(${name} PROPERTIES
    PASS_REGULAR_EXPRESSION "^${message}[^\n]*\r?\nexit=${code}\n$")
endfunction()

set(in ${path_prefix}${cases})
qx_host_error(host_error_failed_expectation 2
  "${in}/failing.scenario:2: cycle 3: AND_OUT1 expected TRUE, got FALSE\r?\n${in}/failing.scenario: 1 of 2 expectations failed"
  dorvik1 --sim --scenario ${in}/failing.scenario)
qx_host_error(host_error_broken_hold 2
  "${in}/broken_hold.scenario:1: cycle 5 \\(of 1..9\\): AND_OUT1 expected FALSE, got TRUE\r?\n${in}/broken_hold.scenario: 1 of 1 expectations failed"
  dorvik1 --sim --scenario ${in}/broken_hold.scenario)
qx_host_error(host_error_malformed_line 1
  "quabrix-host: ${in}/malformed.scenario:3: unknown action 'push'"
  dorvik1 --sim --scenario ${in}/malformed.scenario)
qx_host_error(host_error_unknown_variable_in_a_scenario 1
  "quabrix-host: ${in}/unknown_variable.scenario:2: no variable named IN_Q in dorvik1"
  dorvik1 --scenario ${in}/unknown_variable.scenario)
qx_host_error(host_error_value_that_does_not_fit 1
  "quabrix-host: ${in}/bad_value.scenario:2: IN_B \\(BOOL\\): 'maybe' is not a BOOL"
  dorvik1 --sim --scenario ${in}/bad_value.scenario)
qx_host_error(host_error_time_off_the_cycles 1
  "quabrix-host: ${in}/off_cycle.scenario:1: T#30ms is not on a cycle: cycles are T#20ms apart"
  dorvik1 --sim --scenario ${in}/off_cycle.scenario)
qx_host_error(host_error_missing_scenario 1
  "quabrix-host: cannot read scenario ${in}/none.scenario"
  dorvik1 --sim --scenario ${in}/none.scenario)
qx_host_error(host_error_force_beside_a_scenario 1
  "quabrix-host: --force and --scenario do not mix"
  dorvik1 --force IN_A=TRUE --scenario ${in}/failing.scenario)
qx_host_error(host_error_nothing_to_simulate 1
  "quabrix-host: nothing to run: give --cycles, --seconds or --scenario" dorvik1 --sim)
qx_host_error(host_error_unknown_deliverable 1
  "quabrix-host: no deliverable named nosuch in " nosuch --sim --cycles 5)
qx_host_error(host_error_library_that_does_not_load 1
  "quabrix-host: cannot load ${in}/lib/broken${CMAKE_SHARED_LIBRARY_SUFFIX}: "
  broken -L ${in}/lib --sim --cycles 5)
qx_host_error(host_error_library_without_the_exports 1
  "quabrix-host: library of no_exports lacks the export startPLC"
  no_exports -L ${in}/lib --sim --cycles 5)
