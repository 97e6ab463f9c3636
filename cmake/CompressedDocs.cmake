# Documentation installed compressed, as Debian wants manual pages and changelogs: gzip -9n, so
# that the same source gives the same bytes. The target compressed-docs makes them all.
include(GNUInstallDirs)
add_custom_target(compressed-docs ALL)

# Installs SOURCE (relative to the current source directory, or absolute) as NAME.gz in
# DESTINATION: rastek_install_compressed(SOURCE DESTINATION [NAME]).
function(rastek_install_compressed source destination)
  get_filename_component(source ${source} ABSOLUTE)
  get_filename_component(name ${source} NAME)
  if(ARGC GREATER 2)
    set(name ${ARGV2})
  endif()
  set(copy ${CMAKE_CURRENT_BINARY_DIR}/compressed/${name})
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/compressed)
  add_custom_command(
    OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND gzip -9nf ${copy}
    DEPENDS ${source}
    COMMENT "Compressing ${name}"
    VERBATIM)
  string(MAKE_C_IDENTIFIER "compress_${name}" target)
  add_custom_target(${target} DEPENDS ${copy}.gz)
  add_dependencies(compressed-docs ${target})
  install(FILES ${copy}.gz DESTINATION ${destination})
endfunction()
