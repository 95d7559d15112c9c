# Installs the build into a fresh prefix under WORK, checks the installed
# files, then configures, builds and runs the consumer project against that
# prefix twice: found as a CMake package and found with pkg-config; with
# the Java binding built, compiles and runs a Java program against the
# installed jar.
#   BUILD_DIR, SOURCE_DIR, WORK        the engine's build, the consumer project, a scratch directory
#   GENERATOR, C_COMPILER, CXX_COMPILER the toolchain of the engine's build
#   FLAGS, LINK_FLAGS                  compile and link options of the engine's build (sanitizers)
#   LIBDIR, INCLUDEDIR, DOCDIR, DATADIR, SOVERSION, EXPECT_JAR
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    list(JOIN ARGN " " cmd)
    message(FATAL_ERROR "failed (${rc}): ${cmd}\n${out}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

set(prefix ${WORK}/prefix)
file(REMOVE_RECURSE ${WORK})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

set(expected
  ${INCLUDEDIR}/marvolt.h
  ${INCLUDEDIR}/marvolt.hpp
  ${LIBDIR}/libmarvoltjni.so
  ${LIBDIR}/libmarvoltjni.so.${SOVERSION}
  ${LIBDIR}/cmake/marvolt/marvoltConfig.cmake
  ${LIBDIR}/cmake/marvolt/marvoltConfigVersion.cmake
  ${LIBDIR}/cmake/marvolt/marvoltTargets.cmake
  ${LIBDIR}/pkgconfig/marvolt.pc
  ${DOCDIR}/README.md)
if(EXPECT_JAR)
  list(APPEND expected ${DATADIR}/java/marvolt.jar)
  list(APPEND expected ${DATADIR}/java/marvolt-javadoc.jar ${DOCDIR}/javadoc/index.html)
endif()
foreach(f ${expected})
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
run(readelf -d ${prefix}/${LIBDIR}/libmarvoltjni.so)
if(NOT out MATCHES "SONAME[^\n]*\\[libmarvoltjni\\.so\\.${SOVERSION}\\]")
  message(FATAL_ERROR "libmarvoltjni.so lacks the soname libmarvoltjni.so.${SOVERSION}:\n${out}")
endif()

set(common -G ${GENERATOR} -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
           "-DCMAKE_C_FLAGS=${FLAGS}" "-DCMAKE_CXX_FLAGS=${FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}")
foreach(mode package pkg-config)
  set(bin ${WORK}/${mode})
  if(mode STREQUAL package)
    unset(ENV{PKG_CONFIG_PATH})
    run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${bin} ${common} -DCMAKE_PREFIX_PATH=${prefix})
  else()
    set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
    run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${bin} ${common} -DUSE_PKG_CONFIG=ON)
  endif()
  run(${CMAKE_COMMAND} --build ${bin} -j 2)
  file(GLOB programs ${bin}/consumer_*)
  if(NOT programs)
    message(FATAL_ERROR "${mode}: no consumer program was built")
  endif()
  foreach(p ${programs})
    run(${p})
    message(STATUS "${mode}: ${out}")
  endforeach()
endforeach()

# Java: the installed jar with the installed library on java.library.path.
# Not in a sanitizer build, whose library needs the sanitizer runtime
# preloaded into the JVM (the JUnit suite runs it that way).
if(EXPECT_JAR AND NOT FLAGS)
  find_program(JAVAC javac REQUIRED)
  find_program(JAVA java REQUIRED)
  set(jar ${prefix}/${DATADIR}/java/marvolt.jar)
  file(MAKE_DIRECTORY ${WORK}/java)
  run(${JAVAC} -d ${WORK}/java -cp ${jar} ${SOURCE_DIR}/Consumer.java)
  run(${JAVA} -cp ${jar}:${WORK}/java -Djava.library.path=${prefix}/${LIBDIR} Consumer)
  message(STATUS "java: ${out}")
endif()
