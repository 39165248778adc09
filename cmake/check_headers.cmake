# Compiles each public header alone, as C and as C++20, with only the header folder on the include path,
# as a program built against the installation tree would. Run with cmake -P and
#   -DHEADER_DIR=<folder of the headers> -DC_COMPILER=<cc> -DCXX_COMPILER=<c++> -DWORK_DIR=<scratch folder>
# Fails, naming every header that does not compile and the compiler's first complaint.
file(GLOB headers ${HEADER_DIR}/*.h)
if(NOT headers)
  message(FATAL_ERROR "no headers in ${HEADER_DIR}")
endif()
file(MAKE_DIRECTORY ${WORK_DIR})
set(failures "")
foreach(header IN LISTS headers)
  get_filename_component(name ${header} NAME)
  file(WRITE ${WORK_DIR}/only.c "#include \"${name}\"\n")
  foreach(language c c++)
    if(language STREQUAL "c")
      set(compiler ${C_COMPILER})
      set(options -x c -std=c11)
    else()
      set(compiler ${CXX_COMPILER})
      set(options -x c++ -std=c++20)
    endif()
    execute_process(
      COMMAND ${compiler} ${options} -fsyntax-only -Wall -Wextra -Werror -I${HEADER_DIR} ${WORK_DIR}/only.c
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
