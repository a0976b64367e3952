# Every text the plug-in's sources mark for translation has a finished zh_CN
# translation: lupdate over the sources, into a copy of our catalogues, adds each text
# the catalogues lack as unfinished.
#   cmake -DLUPDATE=lupdate -DLCONVERT=lconvert -DSOURCE=<repo> -DWORK=<scratch> -P check_translations.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(GLOB catalogues ${SOURCE}/plugin/resources/translations/*_zh_CN.ts)
execute_process(COMMAND ${LCONVERT} -i ${catalogues} -o ${WORK}/tmplhost_zh_CN.ts RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "lconvert failed (${rc})")
endif()
file(GLOB_RECURSE sources ${SOURCE}/plugin/*.cpp ${SOURCE}/plugin/*.h)
file(WRITE ${WORK}/sources.lst "")
foreach(s ${sources})
  file(APPEND ${WORK}/sources.lst "${s}\n")
endforeach()
# The include paths let lupdate see the namespaces the classes live in.
execute_process(COMMAND ${LUPDATE} -silent -locations none
  -I ${SOURCE}/plugin -I ${SOURCE}/host/core -I ${SOURCE}/host/lite
  @${WORK}/sources.lst -ts ${WORK}/tmplhost_zh_CN.ts RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "lupdate failed (${rc})")
endif()
file(READ ${WORK}/tmplhost_zh_CN.ts ts)
string(REGEX MATCHALL "<source>[^<]*</source>[ \n]*<translation type=\"unfinished\">" open "${ts}")
if(open)
  string(REPLACE ";" "\n" open "${open}")
  message(FATAL_ERROR "texts without a finished zh_CN translation:\n${open}")
endif()
message(STATUS "every plug-in text has a zh_CN translation")
