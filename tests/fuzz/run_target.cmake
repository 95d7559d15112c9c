# Runs one fuzz target for a bounded number of inputs, starting from its
# seeds: cmake -DTARGET=... -DSEEDS=... -DWORK=... -DRUNS=... -P run_target.cmake
#
# New inputs and crash artifacts go to WORK (in the build tree), which starts
# empty on every run so that runs are reproducible (-seed=1); the seeds in the
# repository are only read. A crash, a leak or a failed check fails the test,
# with the target's output.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/corpus ${WORK}/artifacts)
execute_process(
  COMMAND ${TARGET} -runs=${RUNS} -seed=1 -max_len=1024 -timeout=20 -rss_limit_mb=2048
          -print_final_stats=1 -artifact_prefix=${WORK}/artifacts/ ${WORK}/corpus ${SEEDS}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
string(REGEX MATCH "stat::number_of_executed_units: [0-9]+" executed "${output}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${TARGET} failed (${result}):\n${output}")
endif()
message(STATUS "${TARGET}: ${executed}")
