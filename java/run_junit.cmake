# Runs the JUnit 5 console launcher on the test jar in a JVM with -Xcheck:jni,
# loading the library under test. Fails when a test fails or when the JNI
# checker reports anything.
#   JAVA, CONSOLE, CLASSPATH, TEST_JAR, LIBRARY, VERSION (the project's); PRELOAD (optional): a runtime
#   the library needs preloaded into the JVM (the sanitizer build's).
set(env)
if(PRELOAD)
  # The JVM handles its own SIGSEGV (implicit null checks), so ASan must leave
  # the signal alone. LeakSanitizer stays off here: the JVM's own leaks would
  # drown the library's; FailureLeakTest checks the library's failure paths
  # in child JVMs instead, and the C++ suites the rest. Findings inside the
  # JVM itself are suppressed.
  set(env ${CMAKE_COMMAND} -E env LD_PRELOAD=${PRELOAD}
      ASAN_OPTIONS=detect_leaks=0:handle_segv=0:allow_user_segv_handler=1:abort_on_error=1:halt_on_error=1:suppressions=${CMAKE_CURRENT_LIST_DIR}/jvm.asan.supp)
endif()
execute_process(
  COMMAND ${env} ${JAVA} -Xcheck:jni -Dmarvolt.library=${LIBRARY} -Dmarvolt.version=${VERSION} -Dmarvolt.java=${JAVA} -Dmarvolt.preload=${PRELOAD}
          -Dmarvolt.classpath=${CLASSPATH} -cp ${CONSOLE}:${CLASSPATH}
          org.junit.platform.console.ConsoleLauncher --disable-banner --disable-ansi-colors --details=tree
          --fail-if-no-tests --scan-class-path ${TEST_JAR}
  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE rc)
message("${out}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "JUnit run failed (exit ${rc})")
endif()
if(out MATCHES "WARNING in native method|FATAL ERROR in native method|JNI call made")
  message(FATAL_ERROR "the JNI checker reported a problem")
endif()
