# The outside libraries of kav_compiler, in two forms:
# - kav_outside_shared: the shared objects, for the tests, the bench and the fuzz targets;
# - kav_outside_archives: the static archives that Debian's -dev packages ship for the same
#   libraries, for kavc (a target that sets KAV_LINK_ARCHIVES). A kavc linked against some
#   forty shared objects spent most of a short command in the dynamic loader, mapping,
#   relocating and faulting each in; linked with the archives it maps glibc alone.
# HarfBuzz and Zopfli ship no archive: their adapters load them on first use instead. Where an
# archive is missing (another distribution) or under the sanitizers, kavc links the shared
# objects as the tests do.

add_library(kav_outside_shared INTERFACE)
target_link_libraries(kav_outside_shared INTERFACE
  ICU::uc ICU::i18n yaml-cpp ZLIB::ZLIB Freetype::Freetype PNG::PNG JPEG::JPEG GIF::GIF
  PkgConfig::WEBP ${CAIRO_LINK_LIBRARIES})

option(KAVC_LINK_ARCHIVES "Link kavc with the static archives of its outside libraries" ON)
if(KAVC_SANITIZE OR KAVC_BUILD_FUZZ)
  set(KAVC_LINK_ARCHIVES OFF)
endif()

# In link order: each archive before the archives it calls (cairo's X11 surfaces bring the
# X client libraries, which no command maps now that they are archives).
set(kav_archive_names
  icui18n icuuc icudata yaml-cpp
  cairo pixman-1 fontconfig expat freetype png16 brotlidec brotlicommon bz2 z
  jpeg gif webpdemux webp
  xcb-shm xcb-render Xrender Xext X11 xcb Xau Xdmcp)
set(kav_archives)
set(kav_missing_archives)
if(KAVC_LINK_ARCHIVES)
  foreach(name IN LISTS kav_archive_names)
    find_library(KAV_ARCHIVE_${name} NAMES lib${name}.a NO_CACHE)
    if(KAV_ARCHIVE_${name})
      list(APPEND kav_archives "${KAV_ARCHIVE_${name}}")
    else()
      list(APPEND kav_missing_archives lib${name}.a)
    endif()
  endforeach()
  if(kav_missing_archives)
    message(STATUS "kavc links shared libraries: no ${kav_missing_archives}")
    set(KAVC_LINK_ARCHIVES OFF)
  endif()
endif()

add_library(kav_outside_archives INTERFACE)
# Whether the archives were found: the end-to-end tests check what kavc maps at start-up.
set_target_properties(kav_outside_archives PROPERTIES KAV_FROM_ARCHIVES ${KAVC_LINK_ARCHIVES})
if(KAVC_LINK_ARCHIVES)
  find_package(Threads REQUIRED)
  target_link_libraries(kav_outside_archives INTERFACE ${kav_archives} Threads::Threads m ${CMAKE_DL_LIBS})
  # The compiler's C++ libraries (ICU, yaml-cpp) come as archives, and so does the C++ runtime.
  target_link_options(kav_outside_archives INTERFACE -static-libstdc++ -static-libgcc)
else()
  target_link_libraries(kav_outside_archives INTERFACE kav_outside_shared)
endif()
