# Build helpers shared by every folder.

# Without a prefix of its own the tree installs where the programs look for it by default.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX /usr/tessaran CACHE PATH "Installation folder, the built-in RIRAVAROVIR" FORCE)
endif()

set(TSN_WARNINGS -Wall -Wextra -Wshadow -Wno-unused-parameter)
if(TSN_WERROR)
  list(APPEND TSN_WARNINGS -Werror)
endif()

if(TSN_SANITIZE)
  # -O1 as the sanitizers advise: unoptimised code spends most of a fuzz input in the coverage hooks of
  # the standard library's one-line accessors, and the reports stay as readable.
  add_compile_options(-O1 -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # Under clang the libraries carry the fuzzer's coverage counters too, so that the fuzz targets learn
  # from the code they exercise and not only from their own file. The sanitizers' reports and a
  # debugger's backtrace need no more of the debug information than its line tables, which cost the
  # compiler less and the linker a fraction of the input.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options(-fsanitize=fuzzer-no-link -gline-tables-only)
  endif()
endif()

if(TSN_TSAN)
  if(TSN_SANITIZE)
    message(FATAL_ERROR "TSN_TSAN and TSN_SANITIZE are separate builds; choose one")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# The built-in value of RIRAVAROVIR, so that the installed tree finds itself with no environment, and a
# set-user-id program, which takes no RIRAVAROVIR from its caller, finds its own tree. Only the environment
# table's defaults and the locale library's file search see it: another prefix recompiles two files.
set_source_files_properties(${CMAKE_SOURCE_DIR}/oslib/environment/envdefaults.cpp
                            ${CMAKE_SOURCE_DIR}/zodado/services/pathsearch.cpp
                            PROPERTIES COMPILE_DEFINITIONS TSN_DEFAULT_DIR="${CMAKE_INSTALL_PREFIX}")

# Skylake's decoded-instruction cache keeps no jump that crosses or ends on a 32-byte boundary (the
# microcode's cure for its jump erratum): a routine of a few dozen cycles with such a jump runs from the
# slower decoders, by where the linker happens to place it. The decimal arithmetic, the date-time
# text's plain writer, and the comparison, sort key and string check of collation are such routines (a
# change elsewhere in the program moved the sort keys' time by a tenth), and their jumps are padded away
# from the boundaries by the assembler, which GCC reaches through -Wa.
include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-Wa,-mbranches-within-32B-boundaries TSN_HAVE_AS_JUMP_PADDING)
check_cxx_compiler_flag(-mbranches-within-32B-boundaries TSN_HAVE_JUMP_PADDING)
if(TSN_HAVE_AS_JUMP_PADDING)
  set(TSN_JUMP_PADDING -Wa,-mbranches-within-32B-boundaries)
elseif(TSN_HAVE_JUMP_PADDING)
  set(TSN_JUMP_PADDING -mbranches-within-32B-boundaries)
endif()
if(TSN_JUMP_PADDING)
  set_source_files_properties(${CMAKE_SOURCE_DIR}/genlib/numbers/decimal_arith.cpp
                              ${CMAKE_SOURCE_DIR}/zodado/datetime/dtformat.cpp
                              ${CMAKE_SOURCE_DIR}/zodado/collation/collate.cpp
                              ${CMAKE_SOURCE_DIR}/zodado/collation/collate_keywalk.cpp
                              ${CMAKE_SOURCE_DIR}/zodado/collation/collate_walk.cpp
                              ${CMAKE_SOURCE_DIR}/zodado/multibyte/utf8blocks.cpp
                              PROPERTIES COMPILE_OPTIONS ${TSN_JUMP_PADDING})
endif()

set(TSN_SUBSYSTEMS "" CACHE INTERNAL "")

# tsn_subsystem(name folder...): a static library from the C and C++ sources of the folders. The sources are
# compiled once, into the object library <name>_objects, which the runtime libraries of applications
# gather as well (tsn_runtime_libraries).
function(tsn_subsystem name)
  set(sources "")
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS
         ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_library(${name}_objects OBJECT ${sources})
  target_include_directories(${name}_objects PUBLIC ${CMAKE_SOURCE_DIR}/incl ${CMAKE_SOURCE_DIR})
  target_compile_options(${name}_objects PRIVATE ${TSN_WARNINGS})
  add_library(${name} STATIC $<TARGET_OBJECTS:${name}_objects>)
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/incl ${CMAKE_SOURCE_DIR})
  set(TSN_SUBSYSTEMS ${TSN_SUBSYSTEMS} ${name} CACHE INTERNAL "")
endfunction()

# tsn_client_group(name): an interface target linking every subsystem library as one group.
function(tsn_client_group name)
  add_library(${name} INTERFACE)
  target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/incl ${CMAKE_SOURCE_DIR})
  if(TSN_SUBSYSTEMS)
    target_link_libraries(${name} INTERFACE "$<LINK_GROUP:RESCAN,${TSN_SUBSYSTEMS}>")
  endif()
  target_link_libraries(${name} INTERFACE ${CMAKE_DL_LIBS} crypt)
endfunction()
