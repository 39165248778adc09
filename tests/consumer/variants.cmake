# Installs the build into a folder of its own and builds a program of each variant of single runtime units
# against that tree alone, as the top README says: with the flags of the variant's pkg-config module
# (shared; and static, pkg-config --static), and as a CMake project that finds the tree's package and links
# tessaran::<variant> and tessaran::<variant>_static. Each program runs against the tree's engine and must
# print what only the variant's units do. Run with cmake -P and
#   -DBUILD_DIR=<build folder> -DWORK_DIR=<scratch folder> -DC_COMPILER=<cc>
#   "-DEXTRA_FLAGS=<flags;...>" "-DEXTRA_LIBS=<libraries;...>"
# (what a program needs beside the tree's own flags when the tree's libraries were built with sanitizers).
set(source_dir ${CMAKE_CURRENT_LIST_DIR})
include(${source_dir}/tree_steps.cmake)

# What each program prints: the XA-style cursor unit finds a statement prepared on one connection by name
# on another; the fourth-generation-language units take an insert cursor's rows as value records and give
# each fetched column to the program's rowtodata (a cut text leaves its length and sqlwarn1); the non-C
# units hand the program's own host types to its language's routines.
set(expected_xacursor "shared 1 row 7\n")
set(expected_fourgl "row 101 [x   ] 0 -\nrow 102 [yy  ] 0 -\nrow 103 [abcd] 7 W\nrowtodata 6\n")
set(expected_nonc "number 000042 text [ab  ] calls 2 2\n")
set(variants xacursor fourgl nonc)

install_tree()
foreach(variant IN LISTS variants)
  set(source ${source_dir}/${variant}_client.c)
  set(compile ${C_COMPILER} -std=c11 -Wall -Wextra -Werror ${EXTRA_FLAGS} ${source})

  pkg_flags(flags --cflags --libs tessaran-${variant})
  run_step("building the ${variant} program" ${compile} ${flags} ${EXTRA_LIBS} -Wl,-rpath,${tree}/lib
           -o ${WORK_DIR}/c_${variant}_client)
  run_step("reading the ${variant} program's libraries" readelf -d ${WORK_DIR}/c_${variant}_client)
  if(NOT step_output MATCHES "libtessaran-${variant}\\.so")
    message(FATAL_ERROR "the ${variant} program does not need the variant's library:\n${step_output}")
  endif()

  pkg_flags(cflags --cflags tessaran-${variant})
  pkg_flags(pkg_static_libs --static --libs tessaran-${variant})
  static_link(static_libs "^-ltessaran(-${variant})?$" ${pkg_static_libs})
  run_step("building the ${variant} program on the static libraries" ${compile} ${cflags} ${static_libs}
           ${EXTRA_LIBS} -o ${WORK_DIR}/c_${variant}_static_client)
  run_step("reading the static ${variant} program's libraries" readelf -d ${WORK_DIR}/c_${variant}_static_client)
  if(step_output MATCHES "libtessaran")
    message(FATAL_ERROR "the static ${variant} program needs a shared runtime library:\n${step_output}")
  endif()
endforeach()

string(JOIN " " flags ${EXTRA_FLAGS})
string(JOIN " " libs ${EXTRA_LIBS})
run_step("configuring the variants' CMake project"
         ${CMAKE_COMMAND} -S ${source_dir}/variants -B ${WORK_DIR}/project -DCMAKE_PREFIX_PATH=${tree}
         -DCMAKE_C_COMPILER=${C_COMPILER} "-DCMAKE_C_FLAGS=${flags}" "-DCMAKE_EXE_LINKER_FLAGS=${flags} ${libs}")
run_step("building the variants' CMake project" ${CMAKE_COMMAND} --build ${WORK_DIR}/project)

use_only_the_tree()
foreach(variant IN LISTS variants)
  foreach(program c_${variant}_client c_${variant}_static_client project/cmake_${variant}_client
                  project/cmake_${variant}_static_client)
    get_filename_component(name ${program} NAME)
    run_step("running ${name}" ${WORK_DIR}/${program} ${name})
    if(NOT step_output STREQUAL "${expected_${variant}}")
      message(FATAL_ERROR "${name} printed\n${step_output}\nnot\n${expected_${variant}}")
    endif()
  endforeach()
endforeach()
