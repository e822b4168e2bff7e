# The sanitizer build (KAVC_SANITIZE) compiles the same sources with KAV_SANITIZER_FLAGS, and
# GCC's constant evaluation differs there: the undefined-behaviour sanitizer's null-pointer
# checks keep it from deciding whether a static object's address is null, so a compile-time
# check that the Release build accepts can stop the sanitizer build. That build is long, so
# a Release build carries a cheap guard instead: the test
# compile_time_checks_build_with_sanitizers runs every source and header that holds a
# static_assert or a consteval function through the compiler's front end (-fsyntax-only)
# with the sanitizer flags and the include directories, definitions and options of the
# target that compiles it. It compiles each time it runs (the front end writes no object)
# and takes a few minutes on two cores.
#
# Sources are chosen when the project is configured: a check written into a file that had
# none is guarded from the next configure on.

# The files among SOURCES (made absolute from BASE) that hold a compile-time check.
function(kav_files_with_checks out base)
  set(found)
  foreach(src IN LISTS ARGN)
    get_filename_component(abs "${src}" ABSOLUTE BASE_DIR "${base}")
    if(abs MATCHES "\\.(cpp|h)$" AND EXISTS "${abs}")
      file(STRINGS "${abs}" hit REGEX "static_assert|consteval" LIMIT_COUNT 1)
      if(hit)
        list(APPEND found "${abs}")
      endif()
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# The targets defined in DIR and the folders below it.
function(kav_targets_below out dir)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    kav_targets_below(below "${sub}")
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# One object library per compiling target, built only by the test. A header is checked with
# the settings of a target of the nearest folder above it that has targets: its test program
# where there is one (test headers need GoogleTest), else its first target.
function(kav_add_compile_time_checks)
  kav_targets_below(targets "${PROJECT_SOURCE_DIR}")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE" OR type STREQUAL "STATIC_LIBRARY")
      get_target_property(dir ${target} SOURCE_DIR)
      get_target_property(linked ${target} LINK_LIBRARIES)
      if(NOT DEFINED owner_${dir} OR "GTest::gtest" IN_LIST linked AND NOT owner_is_test_${dir})
        set(owner_${dir} ${target})
        if("GTest::gtest" IN_LIST linked)
          set(owner_is_test_${dir} TRUE)
        endif()
      endif()
    endif()
  endforeach()

  file(GLOB_RECURSE headers CONFIGURE_DEPENDS
       "${PROJECT_SOURCE_DIR}/format/*.h" "${PROJECT_SOURCE_DIR}/compiler/*.h"
       "${PROJECT_SOURCE_DIR}/cli/*.h" "${PROJECT_SOURCE_DIR}/tests/*.h")
  kav_files_with_checks(headers "${PROJECT_SOURCE_DIR}" ${headers})
  foreach(header IN LISTS headers)
    get_filename_component(dir "${header}" DIRECTORY)
    while(NOT DEFINED owner_${dir} AND NOT dir STREQUAL PROJECT_SOURCE_DIR)
      get_filename_component(dir "${dir}" DIRECTORY)
    endwhile()
    if(DEFINED owner_${dir})
      # A header is compiled through a source that includes it alone.
      file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${header}")
      string(MAKE_C_IDENTIFIER "${rel}" stem)
      set(wrapper "${PROJECT_BINARY_DIR}/compile_time_checks/${stem}.cpp")
      file(CONFIGURE OUTPUT "${wrapper}" CONTENT "#include \"${rel}\"\n")
      list(APPEND headers_of_${owner_${dir}} "${wrapper}")
    endif()
  endforeach()

  set(guards)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "EXECUTABLE" AND NOT type STREQUAL "STATIC_LIBRARY")
      continue()
    endif()
    get_target_property(dir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    kav_files_with_checks(checked "${dir}" ${sources})
    list(APPEND checked ${headers_of_${target}})
    if(NOT checked)
      continue()
    endif()
    set(guard kav_checks_${target})
    add_library(${guard} OBJECT EXCLUDE_FROM_ALL ${checked})
    target_include_directories(${guard} PRIVATE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${guard} PRIVATE $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
    target_compile_options(${guard} PRIVATE $<TARGET_PROPERTY:${target},COMPILE_OPTIONS>
                                            ${KAV_SANITIZER_FLAGS} -fsyntax-only)
    # Headers that a step of the target's build writes (the version stamp's revision) are
    # made first; the targets it links or runs are not needed to compile it.
    get_target_property(needs ${target} MANUALLY_ADDED_DEPENDENCIES)
    foreach(need IN LISTS needs)
      get_target_property(need_type ${need} TYPE)
      if(need_type STREQUAL "UTILITY")
        add_dependencies(${guard} ${need})
      endif()
    endforeach()
    list(APPEND guards ${guard})
  endforeach()

  add_custom_target(kav_compile_time_checks)
  add_dependencies(kav_compile_time_checks ${guards})
  add_test(NAME compile_time_checks_build_with_sanitizers
           COMMAND "${CMAKE_COMMAND}" --build "${PROJECT_BINARY_DIR}" --target kav_compile_time_checks -j 2)
  set_tests_properties(compile_time_checks_build_with_sanitizers PROPERTIES PROCESSORS 2)
endfunction()
