# Checks that the ODBC driver library never calls an ODBC name through the dynamic linker: loaded by a
# driver manager, such a call would reach the manager's function of that name, which does not know the
# driver's handles. Run with cmake -P and
#   -DDRIVER=<the driver library> -DINSTALLER=<unixODBC's installer library> -DREADELF=<readelf>
# Fails on any SQL* name the driver imports that the installer library does not define (the installer's
# own calls, such as SQLGetPrivateProfileString, are the driver's to import), and on any dynamic
# relocation that refers to an SQL* name the driver defines itself, naming each.
cmake_minimum_required(VERSION 3.25)

function(dynamic_symbols library defined undefined)
  execute_process(COMMAND ${READELF} --dyn-syms --wide ${library} OUTPUT_VARIABLE table RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${READELF} cannot read ${library}")
  endif()
  string(REPLACE "\n" ";" lines "${table}")
  set(def "")
  set(und "")
  foreach(line IN LISTS lines)
    # Num: Value Size Type Bind Vis Ndx Name[@version]
    if(line MATCHES "^ *[0-9]+: +[0-9a-f]+ +[0-9]+ +[A-Z_]+ +[A-Z_]+ +[A-Z_]+ +([A-Z0-9]+) +([^ @]+)")
      if(CMAKE_MATCH_1 STREQUAL "UND")
        list(APPEND und ${CMAKE_MATCH_2})
      else()
        list(APPEND def ${CMAKE_MATCH_2})
      endif()
    endif()
  endforeach()
  set(${defined} ${def} PARENT_SCOPE)
  set(${undefined} ${und} PARENT_SCOPE)
endfunction()

dynamic_symbols(${DRIVER} driver_defines driver_imports)
dynamic_symbols(${INSTALLER} installer_defines installer_imports)
if(NOT driver_defines)
  message(FATAL_ERROR "no symbols read from ${DRIVER}")
endif()

set(failures "")
foreach(name IN LISTS driver_imports)
  if(name MATCHES "^SQL" AND NOT name IN_LIST installer_defines)
    string(APPEND failures "  imports ${name}\n")
  endif()
endforeach()

execute_process(COMMAND ${READELF} --relocs --wide ${DRIVER} OUTPUT_VARIABLE relocations RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${READELF} cannot read the relocations of ${DRIVER}")
endif()
string(REPLACE "\n" ";" lines "${relocations}")
foreach(line IN LISTS lines)
  # Offset Info Type Symbol's Value Symbol's Name + Addend
  if(line MATCHES "^[0-9a-f]+ +[0-9a-f]+ +([A-Z0-9_]+) +[0-9a-f]+ +(SQL[^ @]*)")
    if(CMAKE_MATCH_2 IN_LIST driver_defines)
      string(APPEND failures "  refers to its own ${CMAKE_MATCH_2} through ${CMAKE_MATCH_1}\n")
    endif()
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "the driver reaches ODBC names through the dynamic linker:\n${failures}")
endif()
