# Every library folder is one static library made of its .cpp files, and one
# GoogleTest executable made of the *_test.cpp files beside them. Sources are
# globbed (CONFIGURE_DEPENDS) so that a new unit needs no build-file edit.

# The standard headers every library precompiles; libraries that use JSON add
# nlohmann's. NO_JSON keeps it out for a library that uses none (format/).
set(KAV_STD_PCH_HEADERS
  <algorithm> <array> <cstddef> <cstdint> <expected> <functional> <map>
  <memory> <optional> <set> <span> <string> <string_view> <utility>
  <variant> <vector>)
set(KAV_PCH_HEADERS ${KAV_STD_PCH_HEADERS} <nlohmann/json.hpp>)

# kav_add_library(NAME DIR [NO_JSON] [EXCLUDE file...] [DEPS target...] [TEST_DEPS target...])
function(kav_add_library name dir)
  cmake_parse_arguments(ARG "NO_JSON" "" "EXCLUDE;DEPS;TEST_DEPS" ${ARGN})
  if(ARG_NO_JSON)
    set(pch_headers ${KAV_STD_PCH_HEADERS})
  else()
    set(pch_headers ${KAV_PCH_HEADERS})
  endif()
  file(GLOB_RECURSE all_sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  set(lib_sources)
  set(test_sources)
  foreach(src IN LISTS all_sources)
    get_filename_component(base "${src}" NAME)
    if(base MATCHES "_test\\.cpp$")
      list(APPEND test_sources "${src}")
    elseif(NOT base IN_LIST ARG_EXCLUDE)
      list(APPEND lib_sources "${src}")
    endif()
  endforeach()
  if(NOT lib_sources)
    set(empty "${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp")
    file(WRITE "${empty}" "// ${name} has no units yet.\n")
    set(lib_sources "${empty}")
  endif()
  add_library(${name} STATIC ${lib_sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  target_precompile_headers(${name} PRIVATE ${pch_headers})
  if(KAVC_BUILD_TESTS AND test_sources)
    add_executable(${name}_tests ${test_sources})
    target_link_libraries(${name}_tests PRIVATE ${name} ${ARG_TEST_DEPS} GTest::gmock GTest::gtest GTest::gtest_main)
    target_compile_definitions(${name}_tests PRIVATE KAV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    target_precompile_headers(${name}_tests PRIVATE ${pch_headers} <gtest/gtest.h>)
    gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST
                         WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}")
  endif()
endfunction()
