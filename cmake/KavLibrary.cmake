# Every library folder is one static library made of its .cpp files, and one
# GoogleTest executable made of the *_test.cpp files beside them. Sources are
# globbed (CONFIGURE_DEPENDS) so that a new unit needs no build-file edit.
#
# What keeps a clean build short (CI may have two cores):
# - Libraries are unity builds: their sources are compiled in batches, so the
#   heavy headers (nlohmann, the format handles with their compile-time
#   lookups) are read and evaluated once per batch, not once per file. Names in
#   a file's anonymous namespace share the batch's scope, so two files of one
#   library must not define the same internal name. KAVC_UNITY_BUILD=OFF
#   compiles file by file (to check that each file includes what it uses).
# - Test objects are compiled at -O0: they run once, and the optimiser was most
#   of their compile time. The libraries they test stay optimised.
# - One precompiled header per kind (JSON-free libraries, libraries, tests),
#   compiled once by a small donor target and reused by every target of that
#   kind (REUSE_FROM); the reuse needs the same compile options in each.

option(KAVC_UNITY_BUILD "Compile the libraries and tests in unity batches" ON)
set(KAVC_UNITY_BATCH_SIZE 12 CACHE STRING "Sources per unity batch of a library")
set(KAVC_TEST_UNITY_BATCH_SIZE 8 CACHE STRING "Test sources of one folder per unity batch")

# The standard headers every library precompiles; libraries that use JSON add
# nlohmann's. NO_JSON keeps it out for a library that uses none (format/).
set(KAV_STD_PCH_HEADERS
  <algorithm> <array> <cstddef> <cstdint> <cstdlib> <expected> <functional>
  <limits> <map> <memory> <optional> <set> <span> <string> <string_view>
  <utility> <variant> <vector>)
# <filesystem> reaches most objects through the diagnostics and path headers.
set(KAV_PCH_HEADERS ${KAV_STD_PCH_HEADERS} <cmath> <filesystem> <fstream> <nlohmann/json.hpp>)
set(KAV_TEST_PCH_HEADERS ${KAV_PCH_HEADERS} <gtest/gtest.h>)

# Options of every test object: unoptimised, whatever the build type.
function(kav_test_compile_options target)
  target_compile_options(${target} PRIVATE -O0)
endfunction()

# kav_use_pch(TARGET KIND): TARGET uses the precompiled header of KIND
# (nojson, lib or test), made on first use by the donor kav_pch_KIND.
function(kav_use_pch target kind)
  set(donor kav_pch_${kind})
  if(NOT TARGET ${donor})
    if(kind STREQUAL "nojson")
      set(headers ${KAV_STD_PCH_HEADERS})
    elseif(kind STREQUAL "lib")
      set(headers ${KAV_PCH_HEADERS})
    elseif(kind STREQUAL "test")
      set(headers ${KAV_TEST_PCH_HEADERS})
    else()
      message(FATAL_ERROR "kav_use_pch: unknown kind ${kind}")
    endif()
    set(source "${PROJECT_BINARY_DIR}/pch/${donor}.cpp")
    file(WRITE "${source}" "// Compiles the precompiled header that the ${kind} targets reuse.\n")
    add_library(${donor} OBJECT "${source}")
    target_precompile_headers(${donor} PRIVATE ${headers})
    if(NOT kind STREQUAL "nojson")
      target_link_libraries(${donor} PRIVATE nlohmann_json::nlohmann_json)
    endif()
    if(kind STREQUAL "test")
      target_link_libraries(${donor} PRIVATE GTest::gtest)
      kav_test_compile_options(${donor})
    endif()
  endif()
  target_precompile_headers(${target} REUSE_FROM ${donor})
endfunction()

# Test sources are batched folder by folder: a batch only ever holds files of
# one folder, so adding a test file reshuffles its own folder's batches and no
# other. Files of one batch share their anonymous namespaces, as in libraries.
function(kav_group_test_sources target)
  set(sources ${ARGN})
  list(SORT sources)
  set(keys)
  foreach(src IN LISTS sources)
    get_filename_component(abs "${src}" ABSOLUTE)
    get_filename_component(dir "${abs}" DIRECTORY)
    file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${dir}")
    string(MAKE_C_IDENTIFIER "g_${rel}" key)
    if(NOT DEFINED count_${key})
      set(count_${key} 0)
    endif()
    math(EXPR batch "${count_${key}} / ${KAVC_TEST_UNITY_BATCH_SIZE}")
    math(EXPR count_${key} "${count_${key}} + 1")
    set_source_files_properties("${src}" TARGET_DIRECTORY ${target}
      PROPERTIES UNITY_GROUP "${key}_${batch}")
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()

# kav_add_test_executable(NAME SOURCES...): a GoogleTest program of unoptimised
# objects sharing the tests' precompiled header; every test is one CTest test.
function(kav_add_test_executable name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE GTest::gmock GTest::gtest GTest::gtest_main)
  kav_test_compile_options(${name})
  kav_use_pch(${name} test)
  if(KAVC_UNITY_BUILD)
    kav_group_test_sources(${name} ${ARGN})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                       WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}")
endfunction()

# kav_add_library(NAME DIR [NO_JSON] [EXCLUDE file...] [DEPS target...] [TEST_DEPS target...])
function(kav_add_library name dir)
  cmake_parse_arguments(ARG "NO_JSON" "" "EXCLUDE;DEPS;TEST_DEPS" ${ARGN})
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
  if(ARG_NO_JSON)
    kav_use_pch(${name} nojson)
  else()
    kav_use_pch(${name} lib)
  endif()
  if(KAVC_UNITY_BUILD)
    set_target_properties(${name} PROPERTIES
      UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KAVC_UNITY_BATCH_SIZE})
  endif()
  if(KAVC_BUILD_TESTS AND test_sources)
    kav_add_test_executable(${name}_tests ${test_sources})
    target_link_libraries(${name}_tests PRIVATE ${name} ${ARG_TEST_DEPS})
    target_compile_definitions(${name}_tests PRIVATE KAV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  endif()
endfunction()
