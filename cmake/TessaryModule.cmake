# tessary_subsystem(NAME DEPS <targets...>)
#
# Builds the static library tessary_<NAME> from every .cpp of the calling folder except
# tests (*_test.cpp) and program entries (*_main.cpp), and, when tests are on, one GoogleTest
# executable tessary_<NAME>_tests from the *_test.cpp files of the folder. TEST_LAUNCHER is a
# command the tests (and their listing) run under, such as dbus-run-session.
function(tessary_subsystem name)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS;TEST_LAUNCHER" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB mains CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_main.cpp)
  list(REMOVE_ITEM sources ${tests} ${mains} "")
  if(sources)
    add_library(tessary_${name} STATIC ${sources})
    target_include_directories(tessary_${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(tessary_${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(tessary_${name} INTERFACE)
    target_include_directories(tessary_${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(tessary_${name} INTERFACE ${ARG_DEPS})
  endif()
  if(TESSARY_BUILD_TESTS AND tests)
    add_executable(tessary_${name}_tests ${tests})
    target_link_libraries(tessary_${name}_tests PRIVATE tessary_${name} ${ARG_TEST_DEPS}
                          GTest::gmock GTest::gtest_main)
    # Every test file includes GoogleTest and much of the standard library: parsing them once
    # per executable instead of once per file saves about a fifth of the build.
    target_precompile_headers(tessary_${name}_tests PRIVATE
                              <gmock/gmock.h> <gtest/gtest.h> <chrono> <filesystem> <fstream>
                              <functional> <map> <optional> <sstream> <string> <thread>
                              <vector>)
    # The test files compiled a few at a time in one unit: GoogleTest's templates and the
    # fixtures' inline code are then made once per batch, which halves their build. So names
    # in a test file's unnamed namespace must not repeat another test file's of its folder.
    set_target_properties(tessary_${name}_tests PROPERTIES UNITY_BUILD ${TESSARY_UNITY_TESTS}
                          UNITY_BUILD_BATCH_SIZE 16)
    if(ARG_TEST_LAUNCHER)
      set_target_properties(tessary_${name}_tests PROPERTIES
                            CROSSCOMPILING_EMULATOR "${ARG_TEST_LAUNCHER}")
    endif()
    gtest_discover_tests(tessary_${name}_tests DISCOVERY_TIMEOUT 60
                         PROPERTIES ENVIRONMENT "TESSARY_TEST_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  endif()
endfunction()
