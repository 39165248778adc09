# Builds the C++ example of the top README.md, as the README says, against an installed tree alone and
# runs it on a tree whose demonstration database demobuild made: it must list that database. Run with
# cmake -P and
#   -DSOURCE_DIR=<source tree> -DBUILD_DIR=<build folder> -DWORK_DIR=<scratch folder> -DCXX_COMPILER=<c++>
#   "-DEXTRA_FLAGS=<flags;...>" "-DEXTRA_LIBS=<libraries;...>"
include(${CMAKE_CURRENT_LIST_DIR}/tree_steps.cmake)
install_tree()

# The example is the first C++ block after the README's heading of it.
file(READ ${SOURCE_DIR}/README.md readme)
string(FIND "${readme}" "### A C++ program" heading)
if(heading EQUAL -1)
  message(FATAL_ERROR "README.md has no C++ example")
endif()
string(SUBSTRING "${readme}" ${heading} -1 rest)
string(FIND "${rest}" "```cpp\n" start)
string(FIND "${rest}" "\n```\n" end)
math(EXPR start "${start} + 7")
math(EXPR length "${end} - ${start} + 1")
string(SUBSTRING "${rest}" ${start} ${length} example)
file(WRITE ${WORK_DIR}/app.cpp "${example}")

pkg_flags(pkg_flags --cflags --libs tessaran-cxx)
run_step("building the example"
         ${CXX_COMPILER} -std=c++20 -Wall -Wextra -Werror ${EXTRA_FLAGS} ${WORK_DIR}/app.cpp ${pkg_flags}
         ${EXTRA_LIBS} -Wl,-rpath,${tree}/lib -o ${WORK_DIR}/app)

# Only the tree, as ./setup.sh leaves it: its configuration, and demobuild's database.
use_only_the_tree()
run_step("demobuild -b" ${tree}/bin/demobuild -b)
run_step("running the example" ${WORK_DIR}/app)
if(NOT step_output MATCHES "^dodaza_vuzo@dodaza_loc\n$")
  message(FATAL_ERROR "the example printed \"${step_output}\", not the tree's database list")
endif()
