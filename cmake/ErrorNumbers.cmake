# errnums.h: the error numbers by name, from the named lines of the message texts (data/msg/*.txt, a line
# "NAME NUMBER [TEXT]"; tools/rvmc checks the names when it compiles the texts). Written when the texts
# change, into the build's gen/ folder, which every target has on its include path.
file(GLOB errnum_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/msg/*.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${errnum_sources})
set(errnum_lines "")
foreach(source IN LISTS errnum_sources)
  file(STRINGS ${source} named REGEX "^k[A-Z][A-Za-z0-9]*[ \t]+[-+]?[0-9]+")
  # A text holding ';' comes back as more than one list element; only the first starts with the name.
  foreach(line IN LISTS named)
    if(line MATCHES "^(k[A-Za-z0-9]+)[ \t]+([-+]?[0-9]+)")
      string(APPEND errnum_lines "inline constexpr int32_t ${CMAKE_MATCH_1} = ${CMAKE_MATCH_2};\n")
    endif()
  endforeach()
endforeach()
set(errnum_header "// Generated from data/msg/*.txt by cmake/ErrorNumbers.cmake: the texts of the numbers are there; edit
// those files, not this one.
#ifndef TSN_ERRNUMS_H
#define TSN_ERRNUMS_H

#include <cstdint>

namespace errnum {
${errnum_lines}}  // namespace errnum

#endif
")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/gen/errnums.h CONTENT "${errnum_header}" @ONLY)
include_directories(${CMAKE_BINARY_DIR}/gen)
