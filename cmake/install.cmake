# Install rules and the package files that let other projects find the
# library: a CMake package (imported target marvolt::marvolt) and marvolt.pc.
# Included at the end of the top directory, so the optional Java parts are
# known by then.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set_target_properties(marvoltjni PROPERTIES
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR}
  EXPORT_NAME marvolt)

install(TARGETS marvoltjni EXPORT marvoltTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${CMAKE_SOURCE_DIR}/include/marvolt.h ${CMAKE_SOURCE_DIR}/include/marvolt.hpp
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Java parts, once they are built: the jar where Debian keeps jars, the
# launcher beside the other programs.
if(TARGET marvolt_jar)
  get_target_property(MARVOLT_JAR_FILE marvolt_jar JAR_FILE)
  if(NOT MARVOLT_JAR_FILE)
    set(MARVOLT_JAR_FILE ${CMAKE_BINARY_DIR}/marvolt.jar)
  endif()
  install(FILES ${MARVOLT_JAR_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/java)
endif()
if(EXISTS ${CMAKE_SOURCE_DIR}/bin/marvolt)
  install(PROGRAMS ${CMAKE_SOURCE_DIR}/bin/marvolt DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# CMake package: relocatable, so the files work under any install prefix.
set(MARVOLT_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/marvolt)
install(EXPORT marvoltTargets NAMESPACE marvolt:: DESTINATION ${MARVOLT_CMAKE_DIR})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/marvoltConfig.cmake.in
  ${CMAKE_BINARY_DIR}/marvoltConfig.cmake INSTALL_DESTINATION ${MARVOLT_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/marvoltConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/marvoltConfig.cmake ${CMAKE_BINARY_DIR}/marvoltConfigVersion.cmake
  DESTINATION ${MARVOLT_CMAKE_DIR})

# pkg-config file, written at install time so that its prefix is the one
# actually installed into (cmake --install --prefix may differ from the
# configured prefix).
install(CODE "
  set(MARVOLT_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(CMAKE_INSTALL_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(CMAKE_INSTALL_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  set(PROJECT_VERSION \"${PROJECT_VERSION}\")
  configure_file(\"${CMAKE_SOURCE_DIR}/cmake/marvolt.pc.in\" \"${CMAKE_BINARY_DIR}/marvolt.pc\" @ONLY)
")
install(FILES ${CMAKE_BINARY_DIR}/marvolt.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
