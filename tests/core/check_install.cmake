# cmake --install of the build tree into a scratch prefix lays the plug-in out as the
# host loads it, and the installed sheetapp finds its libraries and the plug-in there.
#   cmake -DBUILD=<build dir> -DPREFIX=<scratch> -DWORKBOOK=<template.xlsx> -P check_install.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
  OUTPUT_QUIET RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc})")
endif()

set(plugin ${PREFIX}/lib/sheetapp/plugins/tmplhost)
foreach(f tmplhost.so mui/tmplhost.qm mui/zh_CN/tmplhost.qm resource/theme/revavava.kuip)
  if(NOT EXISTS ${plugin}/${f})
    message(FATAL_ERROR "not installed: plugins/tmplhost/${f}")
  endif()
endforeach()
if(NOT EXISTS ${PREFIX}/bin/sheetapp)
  message(FATAL_ERROR "not installed: bin/sheetapp")
endif()
# The page authors' kit.
foreach(f openplatform.d.ts openplatform.md examples/page.ts examples/page.html)
  if(NOT EXISTS ${PREFIX}/share/sheetapp/sdk/${f})
    message(FATAL_ERROR "not installed: share/sheetapp/sdk/${f}")
  endif()
endforeach()

# The installed program, with its default plug-in folder, in Chinese: the tab is there
# with its translated caption.
set(work ${PREFIX}/run)
file(MAKE_DIRECTORY ${work}/config)
file(WRITE ${work}/steps.txt "dump ${work}/ribbon.json\nquit\n")
set(ENV{XDG_CONFIG_HOME} ${work}/config)
set(ENV{QT_QPA_PLATFORM} offscreen)
execute_process(COMMAND ${PREFIX}/bin/sheetapp --lang zh_CN --script ${work}/steps.txt ${WORKBOOK}
  RESULT_VARIABLE rc ERROR_VARIABLE err TIMEOUT 60)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "installed sheetapp failed (${rc}): ${err}")
endif()
file(READ ${work}/ribbon.json dump)
if(NOT dump MATCHES "\"id\": \"kreruroduvevidtab\",[ \n]*\"text\": \"祖泽夫模板\",[ \n]*\"visible\": true")
  message(FATAL_ERROR "installed sheetapp shows no translated template tab:\n${dump}")
endif()
message(STATUS "installed layout complete; the installed sheetapp loads the plug-in")
