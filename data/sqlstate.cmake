# SQLCODE to SQLSTATE map files of the runtime, compiled from data/sqlstate.map into the English
# message directory of the staged tree, where the message-file search finds them.
set(sqlstate_dir ${TSN_STAGE_DIR}/msg/en_us/0333)
set(sqlstate_outputs ${sqlstate_dir}/cxsmpmsg.pam ${sqlstate_dir}/xsmpmsg.pam)
add_custom_command(
  OUTPUT ${sqlstate_outputs}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${sqlstate_dir}
  COMMAND sqlstatemap ${CMAKE_CURRENT_SOURCE_DIR}/sqlstate.map ${sqlstate_outputs}
  DEPENDS sqlstatemap ${CMAKE_CURRENT_SOURCE_DIR}/sqlstate.map
  COMMENT "Compiling the SQLSTATE map"
  VERBATIM)
add_custom_target(sqlstate_maps ALL DEPENDS ${sqlstate_outputs})
