# Shared helpers for the subsystem and test folders.

# kovra_add_test(<name> SOURCES ... [LIBS ...] [NEEDS_PG])
# One Qt Test executable registered with CTest. Every test runs offscreen with
# KOVRA_HOME pointing at a fresh temporary folder (set by the test support
# library at start), so no test touches a real user's files.
function(kovra_add_test name)
  cmake_parse_arguments(T "NEEDS_PG" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES} $<TARGET_OBJECTS:kovra_testhome>)
  target_link_libraries(${name} PRIVATE kovra_testsupport Qt6::Test ${T_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  set(env "QT_QPA_PLATFORM=offscreen")
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}")
  if(T_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
  else()
    set_tests_properties(${name} PROPERTIES TIMEOUT 600)
  endif()
  if(T_NEEDS_PG)
    set_tests_properties(${name} PROPERTIES LABELS "pg")
  endif()
endfunction()

# kovra_add_library(<name> <sources...>): a static library of one subsystem.
function(kovra_add_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
endfunction()

# kovra_add_tests_in_folder(<prefix> LIBS ...): every tst_<x>.cpp of the
# calling folder becomes the test <prefix>_<x>. Extra sources shared by the
# folder's tests may be listed with SOURCES.
function(kovra_add_tests_in_folder prefix)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  foreach(t IN LISTS tests)
    get_filename_component(n ${t} NAME_WE)
    string(REGEX REPLACE "^tst_" "" n ${n})
    kovra_add_test(${prefix}_${n} SOURCES ${t} ${T_SOURCES} LIBS ${T_LIBS})
  endforeach()
endfunction()
