# Compiles each public header alone, as C and as C++20, with only the header folder on the include path,
# as a program built against the installation tree would. Run with cmake -P and
#   -DHEADER_DIR=<folder of the headers> -DC_COMPILER=<cc> -DCXX_COMPILER=<c++> -DWORK_DIR=<scratch folder>
# and optionally -DPATTERN=<file pattern, *.h by default>, -DLANGUAGES=<c;c++ by default> and
# -DINCLUDE_DIR=<a second folder of headers that the installation puts beside them>.
# Fails, naming every header that does not compile and the compiler's first complaint.
if(NOT PATTERN)
  set(PATTERN "*.h")
endif()
if(NOT LANGUAGES)
  set(LANGUAGES c c++)
endif()
set(include_options -I${HEADER_DIR})
if(INCLUDE_DIR)
  list(APPEND include_options -I${INCLUDE_DIR})
endif()
file(GLOB headers ${HEADER_DIR}/${PATTERN})
if(NOT headers)
  message(FATAL_ERROR "no headers in ${HEADER_DIR}")
endif()
file(MAKE_DIRECTORY ${WORK_DIR})
set(failures "")
foreach(header IN LISTS headers)
  get_filename_component(name ${header} NAME)
  file(WRITE ${WORK_DIR}/only.c "#include \"${name}\"\n")
  foreach(language IN LISTS LANGUAGES)
    if(language STREQUAL "c")
      set(compiler ${C_COMPILER})
      set(options -x c -std=c11)
    else()
      set(compiler ${CXX_COMPILER})
      set(options -x c++ -std=c++20)
    endif()
    execute_process(
      COMMAND ${compiler} ${options} -fsyntax-only -Wall -Wextra -Werror ${include_options} ${WORK_DIR}/only.c
      RESULT_VARIABLE rc
      ERROR_VARIABLE complaint
      OUTPUT_QUIET)
    if(NOT rc EQUAL 0)
      string(REGEX MATCH "[^\n]*error[^\n]*" first "${complaint}")
      string(APPEND failures "  ${name} (${language}): ${first}\n")
    endif()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "public headers that do not compile on their own:\n${failures}")
endif()
