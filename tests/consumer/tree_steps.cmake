# The steps the installed-tree scripts share (included by run.cmake, readme_example.cmake, variants.cmake):
# a command that must succeed, pkg-config's answer as arguments, a fresh installed tree, a static link line,
# and an environment that sees the tree alone. They read BUILD_DIR, WORK_DIR and EXTRA_FLAGS.
set(tree ${WORK_DIR}/tree)

# Runs the command; a failure stops the script with its output. The output is left in step_output.
function(run_step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  set(step_output "${out}" PARENT_SCOPE)
endfunction()

# pkg-config's answer as a list of arguments.
function(pkg_flags out)
  run_step("pkg-config ${ARGN}" pkg-config ${ARGN})
  string(STRIP "${step_output}" flags)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

# An empty scratch folder with the build installed in it, found by pkg-config.
function(install_tree)
  file(REMOVE_RECURSE ${WORK_DIR})
  file(MAKE_DIRECTORY ${WORK_DIR})
  run_step("installing the tree" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${tree})
  set(ENV{PKG_CONFIG_PATH} ${tree}/lib/pkgconfig)
endfunction()

# The libraries of a static link line: wholly static, or, when the tree's libraries carry sanitizers
# (whose runtimes cannot be linked statically), the tree's archives (the libraries the pattern matches)
# with the system's shared libraries.
function(static_link out pattern)
  set(libs ${ARGN})
  if(EXTRA_FLAGS)
    list(TRANSFORM libs REPLACE "${pattern}" "-Wl,-Bstatic;\\0;-Wl,-Bdynamic")
  else()
    list(APPEND libs -static)
  endif()
  set(${out} ${libs} PARENT_SCOPE)
endfunction()

# Only the tree: its own configuration, and the engine's databases in a folder of this run.
function(use_only_the_tree)
  set(ENV{RIRAVAROVIR} ${tree})
  set(ENV{TSN_ENGINE_DATA} ${WORK_DIR}/data)
  unset(ENV{TESSARANSERVER})
  unset(ENV{TESSARANZAVEVOZU})
endfunction()
