# DBAPICODE translation tables, compiled by tools/dbapicode from data/dbapicode/*.txt into the English
# message directory of the staged tree, where the message-file search finds them by the table's name.
set(dbapicode_dir ${TSN_STAGE_DIR}/msg/en_us/0333)
file(GLOB dbapicode_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/dbapicode/*.txt)
set(dbapicode_outputs "")
foreach(source IN LISTS dbapicode_sources)
  get_filename_component(table ${source} NAME_WE)
  add_custom_command(
    OUTPUT ${dbapicode_dir}/${table}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dbapicode_dir}
    COMMAND dbapicode ${source} ${dbapicode_dir}/${table}
    DEPENDS dbapicode ${source}
    COMMENT "Compiling the DBAPICODE table ${table}"
    VERBATIM)
  list(APPEND dbapicode_outputs ${dbapicode_dir}/${table})
endforeach()
add_custom_target(dbapicode_tables ALL DEPENDS ${dbapicode_outputs})
