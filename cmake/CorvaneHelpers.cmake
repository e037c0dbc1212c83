# corvane_library(NAME DIR [EXCLUDE file...] LIBS ...): a static library of every .cpp in DIR.
function(corvane_library name dir)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${dir}/${ex})
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  target_compile_definitions(${name} PUBLIC
    CORVANE_VERSION="${PROJECT_VERSION}"
    CORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endfunction()

# corvane_gtest(NAME DIR LIBS ...): one GoogleTest executable of every *_test.cpp in DIR, registered with CTest.
function(corvane_gtest name dir)
  cmake_parse_arguments(ARG "" "" "LIBS;LABELS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    CORVANE_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
    CORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${ARG_LABELS}")
endfunction()

# corvane_plugin_library(NAME DIR LIBS ...): a static library of plug-in entries, one file each,
# that registers themselves (core/plugin_registry.h). Users link NAME_whole, which takes every
# object of the archive, so no entry is dropped for being referred to by nothing.
function(corvane_plugin_library name dir)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;LIBS" ${ARGN})
  corvane_library(${name} ${dir} EXCLUDE ${ARG_EXCLUDE} LIBS ${ARG_LIBS})
  add_library(${name}_whole INTERFACE)
  target_link_libraries(${name}_whole INTERFACE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${name}>")
endfunction()
