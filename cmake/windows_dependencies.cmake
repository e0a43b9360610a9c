# The libraries of a Windows build (tools/windows/build.sh cross-builds them into
# prefixes on CMAKE_PREFIX_PATH; zlib is Debian's libz-mingw-w64-dev): static libraries, found directly, under the same target
# names the Linux build gets from pkg-config and FindICU.

function(zorvik_static_import target header)
  cmake_parse_arguments(L "" "" "NAMES;LINK;DEFINES" ${ARGN})
  string(MAKE_C_IDENTIFIER ${target} id)
  find_path(${id}_INCLUDE_DIR ${header} REQUIRED)
  find_library(${id}_LIBRARY NAMES ${L_NAMES} REQUIRED)
  # Imported static libraries, so that CMake orders each before the ones it needs.
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${${id}_LIBRARY})
  target_include_directories(${target} INTERFACE ${${id}_INCLUDE_DIR})
  target_link_libraries(${target} INTERFACE ${L_LINK})
  if(L_DEFINES)
    target_compile_definitions(${target} INTERFACE ${L_DEFINES})
  endif()
endfunction()

zorvik_static_import(ZLIB::ZLIB zlib.h NAMES libz.a z zlibstatic)
zorvik_static_import(PkgConfig::LIBZIP zip.h NAMES libzip.a zip LINK ZLIB::ZLIB bcrypt advapi32)
zorvik_static_import(PkgConfig::XLSXWRITER xlsxwriter.h NAMES libxlsxwriter.a xlsxwriter
                     LINK ZLIB::ZLIB)
zorvik_static_import(PkgConfig::ISAL isa-l/igzip_lib.h NAMES libisal.a isal)
# ICU's static libraries carry an "s" before their names on Windows.
zorvik_static_import(ICU::data unicode/utypes.h NAMES libsicudt.a sicudt icudt)
zorvik_static_import(ICU::uc unicode/utypes.h NAMES libsicuuc.a sicuuc icuuc
                     LINK ICU::data DEFINES U_STATIC_IMPLEMENTATION)
zorvik_static_import(ICU::i18n unicode/ucol.h NAMES libsicuin.a sicuin icuin LINK ICU::uc)
