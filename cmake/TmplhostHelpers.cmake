# Small helpers shared by every folder of the tree.

# Adds each listed folder that has a CMakeLists.txt of its own.
function(tmplhost_add_subdirs)
  foreach(dir ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# Adds every direct sub-folder that has a CMakeLists.txt (tests/, bench/).
function(tmplhost_add_all_subdirs)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(dir ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${dir} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# One subsystem of the plug-in: a static, position-independent library that
# plugin/CMakeLists.txt links whole into tmplhost.so, and that tests link directly.
#   tmplhost_plugin_module(NAME core SOURCES a.cpp b.h ... LIBS zeo zeolite ...)
function(tmplhost_plugin_module)
  cmake_parse_arguments(M "" "NAME" "SOURCES;LIBS" ${ARGN})
  set(target tmplhost_${M_NAME})
  add_library(${target} STATIC ${M_SOURCES})
  target_compile_options(${target} PRIVATE -fvisibility=hidden -fvisibility-inlines-hidden)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/plugin)
  target_link_libraries(${target} PUBLIC ${M_LIBS})
  set_property(GLOBAL APPEND PROPERTY TMPLHOST_PLUGIN_MODULES ${target})
endfunction()

# A Qt Test executable under CTest.
#   tmplhost_add_qtest(NAME t SOURCES t.cpp LIBS ... LABEL unit|browser|e2e [TIMEOUT s])
# Unit tests run their widgets on the offscreen platform; browser and e2e tests need
# the X display that scripts/test provides (xvfb-run).
function(tmplhost_add_qtest)
  cmake_parse_arguments(T "" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE Qt5::Test ${T_LIBS})
  target_compile_definitions(${T_NAME} PRIVATE
    TMPLHOST_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TMPLHOST_BINARY_DIR="${PROJECT_BINARY_DIR}"
    TMPLHOST_PLUGIN_DIR="${TMPLHOST_PLUGIN_DIR}")
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set(env "XDG_CONFIG_HOME=${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}.config" ${T_ENV})
  if(T_LABEL STREQUAL "unit")
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  set_tests_properties(${T_NAME} PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}")
endfunction()
