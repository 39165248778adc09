# Other builds of single runtime units: each compiles some of the runtime's own sources again with a build
# option of its variant (no copied sources) into libraries of their own, installed beside the runtime:
# libtessaran-<name>.so (its own soname, needing the runtime's) and libtessaran-<name>.a, with the
# pkg-config module tessaran-<name> and the CMake targets tessaran::<name> and tessaran::<name>_static.
#
# A program links the variant ahead of the runtime and links the outside routines the variant calls (the
# other language's runtime). The variant's routines are mostly ones that only the runtime calls, never the
# program, so each form has to be kept by the linker on purpose:
# - the shared one comes ahead of the runtime's in the lookup order, and the runtime's own calls of those
#   routines reach it (the runtime binds them at load time: it must not be linked -Bsymbolic nor hide
#   them); a linker that drops a library no object asks for yet (--as-needed) would leave it out, so it
#   is linked with --no-as-needed;
# - from the static one the linker would take only the members the program itself calls, and the
#   runtime's archive would give the ordinary units for the rest; it is linked whole (--whole-archive),
#   so that all its units are there before the runtime's archive is read.
# The pkg-config module and the CMake targets say both.
function(tsn_variant_library name option description)
  set(sources "")
  foreach(source IN LISTS ARGN)
    list(APPEND sources ${CMAKE_SOURCE_DIR}/${source})
  endforeach()
  add_library(${name}_variant_objects OBJECT ${sources})
  target_include_directories(${name}_variant_objects PUBLIC ${CMAKE_SOURCE_DIR}/incl ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${name}_variant_objects PUBLIC ${option}=1)
  target_compile_options(${name}_variant_objects PRIVATE ${TSN_WARNINGS})
  set(public_headers $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/incl> $<INSTALL_INTERFACE:incl>)

  add_library(tessaran_${name} SHARED $<TARGET_OBJECTS:${name}_variant_objects>)
  set_target_properties(tessaran_${name} PROPERTIES OUTPUT_NAME tessaran-${name} EXPORT_NAME ${name}
                        VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
  target_include_directories(tessaran_${name} INTERFACE ${public_headers})
  target_link_libraries(tessaran_${name} PUBLIC tessaran)
  target_link_options(tessaran_${name} INTERFACE LINKER:--no-as-needed)

  # The archive, and the target a program links: the archive whole, then the runtime's.
  add_library(tessaran_${name}_archive STATIC $<TARGET_OBJECTS:${name}_variant_objects>)
  set_target_properties(tessaran_${name}_archive PROPERTIES OUTPUT_NAME tessaran-${name}
                        EXPORT_NAME ${name}_archive)
  add_library(tessaran_${name}_static INTERFACE)
  set_target_properties(tessaran_${name}_static PROPERTIES EXPORT_NAME ${name}_static)
  target_include_directories(tessaran_${name}_static INTERFACE ${public_headers})
  target_link_libraries(tessaran_${name}_static INTERFACE
                        "$<LINK_LIBRARY:WHOLE_ARCHIVE,$<TARGET_NAME:tessaran_${name}_archive>>" tessaran_static)

  install(TARGETS tessaran_${name} tessaran_${name}_archive tessaran_${name}_static EXPORT tessaran-targets
          LIBRARY DESTINATION lib ARCHIVE DESTINATION lib)
  set(variant_name ${name})
  set(variant_description ${description})
  configure_file(${CMAKE_SOURCE_DIR}/cmake/tessaran-variant.pc.in ${CMAKE_BINARY_DIR}/package/tessaran-${name}.pc
                 @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/package/tessaran-${name}.pc DESTINATION lib/pkgconfig)
endfunction()

# The non-C host-language variant of the host-variable utilities: host types from 200 upward go to the
# other language's runtime (rhlvarval, rvalhlvar, cob_to_sql). The fourth-generation-language variant of
# the request builders' type words, the fetch unit and the insert-cursor unit: value records as program
# variables, through that language's runtime (rowtodata, hostvar_input_flag).
# The XA-style cursor unit: statements and cursors on one list of the whole process, whatever connection
# is current; automatic free kept as a setting but never acted on; no saved inputs of a deferred open.
function(tsn_variant_libraries)
  tsn_variant_library(xacursor TSN_CURSOR_XA
                      "Tessaran XA-style cursor unit (statements and cursors shared by the whole process)"
                      sqli/statement/sqcursor.cpp sqli/statement/sqcursor_locate.cpp
                      sqli/statement/cursor_declare.cpp sqli/statement/cursor_open.cpp
                      sqli/statement/cursor_close.cpp)
  tsn_variant_library(nonc TSN_HOSTLANG_NONC "Tessaran host-variable units for non-C host languages"
                      sqli/hostvars/hostvar.cpp sqli/hostvars/hostvar_item.cpp)
  tsn_variant_library(fourgl TSN_HOSTLANG_4GL
                      "Tessaran runtime units for a fourth-generation-language runtime (value records)"
                      sqli/hostvars/valueenc.cpp sqli/rows/fetch_unpack.cpp sqli/rows/insert_row.cpp)
endfunction()
