# Run by cpack on the staged tree before the package is made: strips every ELF file as
# Debian's own packages are stripped (dh_strip), shared objects of what is not needed
# for linking, programs of all symbols, both without the .comment and .note sections.
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(file ${staged})
  if(IS_SYMLINK "${file}")
    continue()
  endif()
  file(READ "${file}" magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "7f454c46")
    continue()
  endif()
  if(file MATCHES "\\.so$")
    set(mode --strip-unneeded)
  else()
    set(mode --strip-all)
  endif()
  execute_process(COMMAND strip ${mode} --remove-section=.comment --remove-section=.note "${file}"
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot strip ${file}")
  endif()
endforeach()
