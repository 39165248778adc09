# Builds the C++ example of the top README.md, as the README says, against an installed tree alone and
# runs it on a tree whose demonstration database demobuild made: it must list that database. Run with
# cmake -P and
#   -DSOURCE_DIR=<source tree> -DBUILD_DIR=<build folder> -DWORK_DIR=<scratch folder> -DCXX_COMPILER=<c++>
#   "-DEXTRA_FLAGS=<flags;...>" "-DEXTRA_LIBS=<libraries;...>"
set(tree ${WORK_DIR}/tree)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

function(run_step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  set(step_output "${out}" PARENT_SCOPE)
endfunction()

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

run_step("installing the tree" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${tree})
set(ENV{PKG_CONFIG_PATH} ${tree}/lib/pkgconfig)
run_step("pkg-config" pkg-config --cflags --libs tessaran-cxx)
string(STRIP "${step_output}" pkg_flags)
separate_arguments(pkg_flags UNIX_COMMAND "${pkg_flags}")
run_step("building the example"
         ${CXX_COMPILER} -std=c++20 -Wall -Wextra -Werror ${EXTRA_FLAGS} ${WORK_DIR}/app.cpp ${pkg_flags}
         ${EXTRA_LIBS} -Wl,-rpath,${tree}/lib -o ${WORK_DIR}/app)

# Only the tree, as ./setup.sh leaves it: its configuration, and demobuild's database.
set(ENV{RIRAVAROVIR} ${tree})
set(ENV{TSN_ENGINE_DATA} ${WORK_DIR}/data)
unset(ENV{TESSARANSERVER})
unset(ENV{TESSARANZAVEVOZU})
run_step("demobuild -b" ${tree}/bin/demobuild -b)
run_step("running the example" ${WORK_DIR}/app)
if(NOT step_output MATCHES "^dodaza_vuzo@dodaza_loc\n$")
  message(FATAL_ERROR "the example printed \"${step_output}\", not the tree's database list")
endif()
