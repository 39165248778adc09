# The thread-safe runtime: the runtime's units compiled a second time from the same sources with
# TSN_THREADSAFE (per-thread control blocks and status records, real locks), the public entry points of
# the embedded-SQL runtime compiled as bodies (variants/thread/entry_bodies.h) behind the wrappers of
# variants/thread (with the per-thread record), and the per-thread locale storage of genlib/thread. The units that keep no per-process state
# of their own (locale library, communication support, platform stand-ins) are shared with the ordinary
# runtime as they are. Installed as libtessaran-thread.so (its own soname) and libtessaran-thread.a, with
# the pkg-config module tessaran-thread and the CMake target tessaran::thread.
set(TSN_THREAD_REBUILT oslib genlib sqli asf)
set(TSN_THREAD_SHARED zodado css platform)

function(tsn_thread_runtime)
  set(sources "")
  foreach(dir ${TSN_OSLIB_FOLDERS} ${TSN_GENLIB_FOLDERS} asf/al asf/ns asf/pfslsqi asf/tl asf/asfcss asf/net
              genlib/thread variants/thread)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  # Its locks are the ordinary build's no-ops; variants/thread/oslocks.cpp gives the real ones.
  list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/oslib/control/locks.cpp)
  # The runtime's sources as the ordinary build gathers them from its sub-folders.
  get_target_property(sqli_sources sqli_objects SOURCES)

  add_library(thread_objects OBJECT ${sources})
  add_library(thread_sqli_objects OBJECT ${sqli_sources})
  target_compile_options(thread_sqli_objects PRIVATE -include ${CMAKE_SOURCE_DIR}/variants/thread/entry_bodies.h)
  foreach(objects thread_objects thread_sqli_objects)
    target_include_directories(${objects} PUBLIC ${CMAKE_SOURCE_DIR}/incl ${CMAKE_SOURCE_DIR})
    target_compile_definitions(${objects} PUBLIC TSN_THREADSAFE=1)
    target_compile_options(${objects} PRIVATE ${TSN_WARNINGS})
  endforeach()
  set(objects $<TARGET_OBJECTS:thread_objects> $<TARGET_OBJECTS:thread_sqli_objects>)
  foreach(subsystem IN LISTS TSN_THREAD_SHARED)
    if(TARGET ${subsystem}_objects)
      list(APPEND objects $<TARGET_OBJECTS:${subsystem}_objects>)
    endif()
  endforeach()
  set(public_headers $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/incl> $<INSTALL_INTERFACE:incl>)
  find_package(Threads REQUIRED)

  add_library(tessaran_thread SHARED ${objects})
  set_target_properties(tessaran_thread PROPERTIES OUTPUT_NAME tessaran-thread EXPORT_NAME thread
                        VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
  target_include_directories(tessaran_thread INTERFACE ${public_headers})
  target_compile_definitions(tessaran_thread INTERFACE TSN_THREADSAFE=1)
  target_link_libraries(tessaran_thread PRIVATE ${CMAKE_DL_LIBS} crypt PUBLIC Threads::Threads)

  add_library(tessaran_thread_static STATIC ${objects})
  set_target_properties(tessaran_thread_static PROPERTIES OUTPUT_NAME tessaran-thread EXPORT_NAME thread_static)
  target_include_directories(tessaran_thread_static INTERFACE ${public_headers})
  target_compile_definitions(tessaran_thread_static INTERFACE TSN_THREADSAFE=1)
  target_link_libraries(tessaran_thread_static INTERFACE ${CMAKE_DL_LIBS} crypt Threads::Threads)

  install(TARGETS tessaran_thread tessaran_thread_static EXPORT tessaran-targets
          LIBRARY DESTINATION lib ARCHIVE DESTINATION lib)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/tessaran-thread.pc.in ${CMAKE_BINARY_DIR}/package/tessaran-thread.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/package/tessaran-thread.pc DESTINATION lib/pkgconfig)
endfunction()
