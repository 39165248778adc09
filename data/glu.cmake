# The Unicode plug-in's files (rir/): its library list rir/etc/dllregistry and its two data files, the
# Unicode data file and the locale map, in rir/etc where the locale library's file search finds them.
# The plug-in library itself (platform/glu_icu) is built into rir/dll.
file(MAKE_DIRECTORY ${TSN_STAGE_DIR}/rir/etc ${TSN_STAGE_DIR}/rir/dll)
foreach(name dllregistry gluicu.dat locmap)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/glu/${name} ${TSN_STAGE_DIR}/rir/etc/${name} COPYONLY)
endforeach()
