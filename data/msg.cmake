# Message files (.rvm), compiled by rvmc from the message texts of data/msg/*.txt into the English
# message directory of the staged tree, where the message-file search finds them. The files to expect
# are the leaf names of the number-to-file tables in genlib/messages/msgformat.h, so the list is read from there.
set(msg_dir ${TSN_STAGE_DIR}/msg/en_us/0333)
set(msg_format_header ${CMAKE_SOURCE_DIR}/genlib/messages/msgformat.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${msg_format_header})
file(GLOB msg_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/msg/*.txt)

file(STRINGS ${msg_format_header} msg_leaf_lines REGEX "\"[a-z0-9_]+\\.rvm\"")
set(msg_outputs "")
foreach(line IN LISTS msg_leaf_lines)
  string(REGEX MATCHALL "[a-z0-9_]+\\.rvm" leaves "${line}")
  foreach(leaf IN LISTS leaves)
    list(APPEND msg_outputs ${msg_dir}/${leaf})
  endforeach()
endforeach()
list(REMOVE_DUPLICATES msg_outputs)

add_custom_command(
  OUTPUT ${msg_outputs}
  COMMAND rvmc -o ${msg_dir} ${msg_sources}
  DEPENDS rvmc ${msg_sources}
  COMMENT "Compiling the message files"
  VERBATIM)
add_custom_target(message_files ALL DEPENDS ${msg_outputs})
