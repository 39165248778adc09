# Installs the build into a folder of its own and builds applications against that tree alone: a C program,
# a threaded C program and a C++ program compiled with the flags of the tree's pkg-config files (tessaran,
# tessaran-thread, tessaran-cxx), and a CMake project that finds the tree's package and builds them all. The
# C programs run against the tree's engine and must get their row back; the C++ programs must show a
# message of the tree's message files. Run with cmake -P and
#   -DBUILD_DIR=<build folder> -DWORK_DIR=<scratch folder> -DC_COMPILER=<cc> -DCXX_COMPILER=<c++>
#   "-DEXTRA_FLAGS=<flags;...>" "-DEXTRA_LIBS=<libraries;...>"
# (what a program needs beside the tree's own flags when the tree's libraries were built with sanitizers).
set(source_dir ${CMAKE_CURRENT_LIST_DIR})
include(${source_dir}/tree_steps.cmake)
install_tree()

pkg_flags(pkg_flags --cflags --libs tessaran)
run_step("building the C program"
         ${C_COMPILER} -std=c11 -Wall -Wextra -Werror ${EXTRA_FLAGS} ${source_dir}/client.c ${pkg_flags}
         ${EXTRA_LIBS} -Wl,-rpath,${tree}/lib -o ${WORK_DIR}/c_client)

# The static runtime through pkg-config's static link line, which must name all that the archive needs:
# a wholly static program, or, when the tree's libraries carry sanitizers (whose runtimes cannot be
# linked statically), a program with the runtime's archive and the system's shared libraries.
pkg_flags(pkg_static_libs --static --libs tessaran)
static_link(static_link "^-ltessaran$" ${pkg_static_libs})
pkg_flags(pkg_cflags --cflags tessaran)
run_step("building the C program on the static runtime"
         ${C_COMPILER} -std=c11 -Wall -Wextra -Werror ${EXTRA_FLAGS} ${source_dir}/client.c ${pkg_cflags}
         ${static_link} ${EXTRA_LIBS} -o ${WORK_DIR}/c_static_client)
run_step("reading the static program's libraries" readelf -d ${WORK_DIR}/c_static_client)
if(step_output MATCHES "libtessaran")
  message(FATAL_ERROR "the program built on the static runtime needs a shared one:\n${step_output}")
endif()

pkg_flags(pkg_thread_flags --cflags --libs tessaran-thread)
run_step("building the threaded C program"
         ${C_COMPILER} -std=c11 -Wall -Wextra -Werror ${EXTRA_FLAGS} ${source_dir}/thread_client.c ${pkg_thread_flags}
         ${EXTRA_LIBS} -Wl,-rpath,${tree}/lib -o ${WORK_DIR}/c_thread_client)

pkg_flags(pkg_cxx_flags --cflags --libs tessaran-cxx)
run_step("building the C++ program"
         ${CXX_COMPILER} -std=c++20 -Wall -Wextra -Werror ${EXTRA_FLAGS} ${source_dir}/cxx_client.cpp ${pkg_cxx_flags}
         ${EXTRA_LIBS} -Wl,-rpath,${tree}/lib -o ${WORK_DIR}/cxx_client)

string(JOIN " " flags ${EXTRA_FLAGS})
string(JOIN " " libs ${EXTRA_LIBS})
# The C project enables C only: its static program is linked by the C compiler with what the target names.
run_step("configuring the C CMake project"
         ${CMAKE_COMMAND} -S ${source_dir} -B ${WORK_DIR}/project -DCMAKE_PREFIX_PATH=${tree}
         -DCMAKE_C_COMPILER=${C_COMPILER} "-DCMAKE_C_FLAGS=${flags}" "-DCMAKE_EXE_LINKER_FLAGS=${flags} ${libs}")
run_step("building the C CMake project" ${CMAKE_COMMAND} --build ${WORK_DIR}/project)
run_step("reading the C project's link command"
         ${CMAKE_COMMAND} -E cat ${WORK_DIR}/project/CMakeFiles/cmake_static_client.dir/link.txt)
string(FIND "${step_output}" "${C_COMPILER} " linker_at)
if(NOT linker_at EQUAL 0)
  message(FATAL_ERROR "the C project's static program was not linked by the C compiler:\n${step_output}")
endif()
run_step("configuring the C++ CMake project"
         ${CMAKE_COMMAND} -S ${source_dir}/cxx -B ${WORK_DIR}/project/cxx -DCMAKE_PREFIX_PATH=${tree}
         -DCMAKE_CXX_COMPILER=${CXX_COMPILER} "-DCMAKE_CXX_FLAGS=${flags}" "-DCMAKE_EXE_LINKER_FLAGS=${flags} ${libs}")
run_step("building the C++ CMake project" ${CMAKE_COMMAND} --build ${WORK_DIR}/project/cxx)

use_only_the_tree()
# The C program's rows: an int, a blank-padded CHAR text, a decimal ended by the program, a date and its
# day number; then an error's message with its parameter put in.
set(client_rows "row 7 [seven     ] 12.50 2026-07-04 (day 46206)
row 8 [eight     ] -0.25 1999-12-31 (day 36524)
error -206 The table missing is not in the database.
")
foreach(program c_client c_static_client project/cmake_client project/cmake_static_client)
  get_filename_component(name ${program} NAME)
  run_step("running ${name}" ${WORK_DIR}/${program} ${name})
  if(NOT step_output STREQUAL client_rows)
    message(FATAL_ERROR "${name} printed \"${step_output}\", not the stored rows")
  endif()
endforeach()
foreach(program c_thread_client project/cmake_thread_client)
  get_filename_component(name ${program} NAME)
  run_step("running ${name}" ${WORK_DIR}/${program} ${name})
  if(NOT step_output MATCHES "^row 7 seven")
    message(FATAL_ERROR "${name} printed \"${step_output}\", not the stored row")
  endif()
endforeach()
foreach(program cxx_client project/cxx/cmake_cxx_client)
  get_filename_component(name ${program} NAME)
  run_step("running ${name}" ${WORK_DIR}/${program} ${name})
  if(NOT step_output STREQUAL "placeholders 1\nerror The connection is already open with other connection parameters.\nrow 2 set{\"3\",\"4\"}\nkinds twenty characters ok set{\"3\",\"1\"} list{\"b\",\"a\",\"b\"} row(\"7\", \"seven\")\n")
    message(FATAL_ERROR "${name} printed \"${step_output}\"")
  endif()
endforeach()
