# The ODBC driver's SQLSTATE map files ("msg/cli3xmsg.pam" for ODBC 3 applications, "msg/clixmsg.pam" for
# ODBC 2 ones), compiled from the runtime's table and the driver's own (data/odbcstate.map, and for ODBC 2
# data/odbcstate2.map); and the templates of the driver manager's files that register the driver and a
# data source for the tree's default engine.
set(odbc_map_sources ${CMAKE_CURRENT_SOURCE_DIR}/sqlstate.map ${CMAKE_CURRENT_SOURCE_DIR}/odbcstate.map)
# States of the ODBC 2 map alone.
set(odbc2_map_source ${CMAKE_CURRENT_SOURCE_DIR}/odbcstate2.map)
set(odbc_map3 ${TSN_STAGE_DIR}/msg/cli3xmsg.pam)
set(odbc_map2 ${TSN_STAGE_DIR}/msg/clixmsg.pam)
add_custom_command(
  OUTPUT ${odbc_map3} ${odbc_map2}
  COMMAND sqlstatemap --merge ${odbc_map3} ${odbc_map_sources}
  COMMAND sqlstatemap --merge --odbc2 ${odbc_map2} ${odbc_map_sources} ${odbc2_map_source}
  DEPENDS sqlstatemap ${odbc_map_sources} ${odbc2_map_source}
  COMMENT "Compiling the ODBC driver's SQLSTATE maps"
  VERBATIM)
add_custom_target(odbc_sqlstate_maps ALL DEPENDS ${odbc_map3} ${odbc_map2})

configure_file(${CMAKE_CURRENT_SOURCE_DIR}/odbc/odbcinst.ini.in ${TSN_STAGE_DIR}/etc/odbcinst.ini @ONLY)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/odbc/odbc.ini.in ${TSN_STAGE_DIR}/etc/odbc.ini @ONLY)
