# The system configuration file etc/tessaran.rc names the default server (TESSARANSERVER: the local
# stand-in engine of etc/zavevozu), so that an installed tree works with no environment set. The staged
# tree that the tests run against leaves that line out: each test names the server it wants, and a test of
# "no server named" must not meet the installation's default. The installed file is the source as it is;
# its install rule is registered at the end of the top-level folder, after the copy of the staged tree,
# so that it replaces the staged copy.
set(rc_source ${CMAKE_CURRENT_SOURCE_DIR}/tessaran.rc)
file(READ ${rc_source} rc_text)
string(REGEX REPLACE "(^|\n)TESSARANSERVER[ \t][^\n]*" "\\1" rc_staged "${rc_text}")
file(WRITE ${TSN_STAGE_DIR}/etc/tessaran.rc "${rc_staged}")
# (A deferred call reads its arguments when it runs: the path is put in now.)
cmake_language(EVAL CODE
  "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL install FILES [[${rc_source}]] DESTINATION etc)")
