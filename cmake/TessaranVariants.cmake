# Other builds of single runtime units: each compiles some of the runtime's own sources again with a build
# option of its variant (no copied sources) into a static library of its own, libtessaran-<name>.a,
# installed beside the runtime. A program links it ahead of the runtime, so that its units take the place
# of the ordinary ones, and links the outside routines the variant calls (the other language's runtime).
function(tsn_variant_library name option)
  set(sources "")
  foreach(source IN LISTS ARGN)
    list(APPEND sources ${CMAKE_SOURCE_DIR}/${source})
  endforeach()
  add_library(${name}_variant_objects OBJECT ${sources})
  target_include_directories(${name}_variant_objects PUBLIC ${CMAKE_SOURCE_DIR}/incl ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${name}_variant_objects PUBLIC ${option}=1)
  target_compile_options(${name}_variant_objects PRIVATE ${TSN_WARNINGS})
  add_library(tessaran_${name} STATIC $<TARGET_OBJECTS:${name}_variant_objects>)
  set_target_properties(tessaran_${name} PROPERTIES OUTPUT_NAME tessaran-${name} EXPORT_NAME ${name})
  install(TARGETS tessaran_${name} EXPORT tessaran-targets ARCHIVE DESTINATION lib)
endfunction()

# The non-C host-language variant of the host-variable utilities: host types from 200 upward go to the
# other language's runtime (rhlvarval, rvalhlvar, cob_to_sql). The fourth-generation-language variant of
# the request builders' type words, the fetch unit and the insert-cursor unit: value records as program
# variables, through that language's runtime (rowtodata, hostvar_input_flag).
# The XA-style cursor unit: statements and cursors on one list of the whole process, whatever connection
# is current; automatic free kept as a setting but never acted on; no saved inputs of a deferred open.
function(tsn_variant_libraries)
  tsn_variant_library(xacursor TSN_CURSOR_XA sqli/sqcursor.cpp sqli/sqcursor_locate.cpp sqli/cursor_declare.cpp
                      sqli/cursor_open.cpp sqli/cursor_close.cpp)
  tsn_variant_library(nonc TSN_HOSTLANG_NONC sqli/hostvar.cpp sqli/hostvar_item.cpp)
  tsn_variant_library(fourgl TSN_HOSTLANG_4GL sqli/valueenc.cpp sqli/fetch_unpack.cpp sqli/insert_row.cpp)
endfunction()
