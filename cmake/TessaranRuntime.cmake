# The runtime that applications link: every subsystem library in one shared library (libtessaran.so, with
# a soname) and one static archive (libtessaran.a), so that a program links it with a single -l and no
# link group; a pkg-config file and a CMake package (find_package(tessaran), imported targets
# tessaran::tessaran and tessaran::tessaran_static) are installed beside them.
include(CMakePackageConfigHelpers)

function(tsn_runtime_libraries)
  set(objects "")
  foreach(subsystem IN LISTS TSN_SUBSYSTEMS)
    list(APPEND objects $<TARGET_OBJECTS:${subsystem}_objects>)
  endforeach()
  set(public_headers $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/incl> $<INSTALL_INTERFACE:incl>)

  add_library(tessaran SHARED ${objects})
  set_target_properties(tessaran PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
  target_include_directories(tessaran INTERFACE ${public_headers})
  target_link_libraries(tessaran PRIVATE ${CMAKE_DL_LIBS} crypt)

  add_library(tessaran_static STATIC ${objects})
  set_target_properties(tessaran_static PROPERTIES OUTPUT_NAME tessaran)
  target_include_directories(tessaran_static INTERFACE ${public_headers})
  # C++ inside: a program of a C-only project links the C++ and math libraries through the target.
  target_link_libraries(tessaran_static INTERFACE ${CMAKE_DL_LIBS} crypt stdc++ m)

  set(package_dir lib/cmake/tessaran)
  install(TARGETS tessaran tessaran_static EXPORT tessaran-targets
          LIBRARY DESTINATION lib ARCHIVE DESTINATION lib)
  install(EXPORT tessaran-targets NAMESPACE tessaran:: DESTINATION ${package_dir})
  configure_file(${CMAKE_SOURCE_DIR}/cmake/tessaran-config.cmake.in
                 ${CMAKE_BINARY_DIR}/package/tessaran-config.cmake @ONLY)
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/tessaran-config-version.cmake
                                   COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_BINARY_DIR}/package/tessaran-config.cmake
                ${CMAKE_BINARY_DIR}/package/tessaran-config-version.cmake
          DESTINATION ${package_dir})
  configure_file(${CMAKE_SOURCE_DIR}/cmake/tessaran.pc.in ${CMAKE_BINARY_DIR}/package/tessaran.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/package/tessaran.pc DESTINATION lib/pkgconfig)
endfunction()
