# Installing, in the GNUInstallDirs layout: the plug-in with its soname links, libtkbhost.so, the
# public headers, the tools, the packed sample data set and the page, man pages, the README; what
# hosts find the library with (the CMake package tkbgroup, tkbgroup.pc); and the Debian package
# of all of it (`cpack -G DEB`).
include(CMakePackageConfigHelpers)

set(TKB_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/tkbgroup)
set(TKB_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/tkbgroup)
set(TKB_PLUGIN_SONAME libtkbgroup.so.${PROJECT_VERSION_MAJOR})

# The tools look for the plug-in and the sample data relative to their own folder, so that an
# installed tree works wherever it is put: under a prefix, or under /usr from the Debian package.
file(RELATIVE_PATH tkb_bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
file(RELATIVE_PATH tkb_bin_to_data ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_DATADIR}/tkbgroup)
target_compile_definitions(tkb_host PRIVATE
  TKB_INSTALLED_PLUGIN="${tkb_bin_to_lib}/${TKB_PLUGIN_SONAME}"
  TKB_INSTALLED_DATA="${tkb_bin_to_data}/sample/")

install(TARGETS tkbgroup EXPORT tkbgroupTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${CMAKE_SOURCE_DIR}/include/tkbgroup/plugin.h ${CMAKE_SOURCE_DIR}/include/tkbgroup/explain.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tkbgroup)
# The extract format behind its C interface, beside the plug-in, where the Python package looks
# for it.
install(TARGETS tkbhost LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${CMAKE_SOURCE_DIR}/include/tkbgroup/extract.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tkbgroup)

set(tkb_tools tkb-pack tkb-group tkb-synth)
if(TARGET tkb-serve)
  list(APPEND tkb_tools tkb-serve)
endif()
install(TARGETS ${tkb_tools} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(DIRECTORY ${TKB_SAMPLE_DATA_DIR} DESTINATION ${TKB_INSTALL_DATADIR}/sample
        FILES_MATCHING PATTERN "*.csv.enc")
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/sample/requests ${CMAKE_SOURCE_DIR}/data/sample/extracts
                  ${CMAKE_SOURCE_DIR}/data/sample/tariffs
        DESTINATION ${TKB_INSTALL_DATADIR}/sample)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/tools/tkb-serve/page/
        DESTINATION ${TKB_INSTALL_DATADIR}/page)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Man pages from each tool's --help. The version is given, so that help2man needs no more of a
# tool than its usage text (and tkb-group's --version loads the plug-in).
find_program(HELP2MAN_EXECUTABLE help2man)
if(HELP2MAN_EXECUTABLE)
  set(tkb-pack_summary "encipher and decipher TKB reference tables")
  set(tkb-group_summary "group JSONL requests or CSV extracts through the TKB grouping plug-in")
  set(tkb-serve_summary "a local web page that groups spells through the TKB grouping plug-in")
  set(tkb-synth_summary "generate TKB reference data and requests of realistic size")
  # help2man takes the synopsis from lines "Usage: ..." and "or: ...", where the tools write
  # "usage:" and indent their further forms: it reads each tool's text through a wrapper that
  # says it so.
  set(tkb_help_wrapper [=[#!/bin/sh
set -e
"$<TARGET_FILE:@tool@>" "$@" | sed -e '1s/^usage:/Usage:/' -e '2,/^$/s/^       \(tkb-\)/   or: \1/'
]=])
  set(tkb_man_pages)
  foreach(tool ${tkb_tools})
    set(page ${CMAKE_BINARY_DIR}/man/${tool}.1)
    set(wrapper ${CMAKE_BINARY_DIR}/man/help/${tool})
    string(CONFIGURE "${tkb_help_wrapper}" wrapper_text @ONLY)
    file(GENERATE OUTPUT ${wrapper} CONTENT "${wrapper_text}"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE)
    add_custom_command(OUTPUT ${page}
      COMMAND ${HELP2MAN_EXECUTABLE} --no-info --version-string=${PROJECT_VERSION}
              --name=${${tool}_summary} --output=${page} ${wrapper}
      DEPENDS ${tool} ${wrapper}
      COMMENT "Writing the man page of ${tool}"
      VERBATIM)
    list(APPEND tkb_man_pages ${page})
  endforeach()
  add_custom_target(tkb_man_pages ALL DEPENDS ${tkb_man_pages})
  install(FILES ${tkb_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "The man pages are not made: help2man was not found")
endif()

# The CMake package: find_package(tkbgroup 1.0) gives the target tkbgroup::tkbgroup, and
# tkbgroup_PLUGIN, the file a host that loads the plug-in with dlopen names.
install(EXPORT tkbgroupTargets NAMESPACE tkbgroup:: DESTINATION ${TKB_INSTALL_CMAKEDIR})
set(TKB_INSTALL_PLUGIN ${CMAKE_INSTALL_LIBDIR}/${TKB_PLUGIN_SONAME})
set(TKB_INSTALL_SAMPLE_DATA ${TKB_INSTALL_DATADIR}/sample)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/tkbgroupConfig.cmake.in
  ${CMAKE_BINARY_DIR}/cmake/tkbgroupConfig.cmake
  INSTALL_DESTINATION ${TKB_INSTALL_CMAKEDIR}
  PATH_VARS TKB_INSTALL_PLUGIN TKB_INSTALL_SAMPLE_DATA CMAKE_INSTALL_INCLUDEDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/cmake/tkbgroupConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/cmake/tkbgroupConfig.cmake
              ${CMAKE_BINARY_DIR}/cmake/tkbgroupConfigVersion.cmake
        DESTINATION ${TKB_INSTALL_CMAKEDIR})

# The pkg-config file names the prefix installed into, which `cmake --install --prefix` and
# cpack choose only at install time: it is written then.
foreach(dir LIBDIR INCLUDEDIR DATADIR)
  if(IS_ABSOLUTE ${CMAKE_INSTALL_${dir}})
    set(TKB_PC_${dir} ${CMAKE_INSTALL_${dir}})
  else()
    set(TKB_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
# Everything but the prefix is filled in now; the prefix's placeholder stays for the install.
set(tkb_pc_template ${CMAKE_BINARY_DIR}/pkgconfig/tkbgroup.pc.in)
set(tkb_pc_file ${CMAKE_BINARY_DIR}/pkgconfig/tkbgroup.pc)
set(TKB_PC_PREFIX "@TKB_PC_PREFIX@")
configure_file(${CMAKE_CURRENT_LIST_DIR}/tkbgroup.pc.in ${tkb_pc_template} @ONLY)
install(CODE "set(TKB_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
              configure_file(\"${tkb_pc_template}\" \"${tkb_pc_file}\" @ONLY)")
install(FILES ${tkb_pc_file} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The Debian package: `cpack -G DEB` in the build folder makes tkbgroup_VERSION_ARCH.deb of
# everything above, installed under /usr, stripped, its dependencies found by dpkg-shlibdeps.
set(TKB_PACKAGE_CONTACT "tkbgroup maintainers" CACHE STRING
    "Maintainer field of the Debian package")
set(CPACK_PACKAGE_NAME tkbgroup)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "libtkbgroup.so assigns hospital activity to the groups of the TKB classification,"
  "one spell at a time, for a host application that links or loads it. With its"
  "header, CMake package and pkg-config file, the host tools tkb-pack, tkb-group,"
  "tkb-serve and tkb-synth, and a packed sample reference data set.")
set(CPACK_PACKAGE_CONTACT "${TKB_PACKAGE_CONTACT}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
include(CPack)

# Installs into a temporary prefix and builds hosts against it alone, runs the installed tools,
# and makes and checks the Debian package.
if(BUILD_TESTING AND TKB_PYTHON_INTERPRETER)
  set(tkb_install_test_flags)
  if(TKB_SANITIZE)
    set(tkb_install_test_flags --c-flags=-fsanitize=address,undefined)
  endif()
  add_test(NAME tkb_install_test
           COMMAND ${TKB_PYTHON_INTERPRETER} ${CMAKE_SOURCE_DIR}/scripts/install_test.py
                   --build=${CMAKE_BINARY_DIR} --version=${PROJECT_VERSION}
                   --cmake=${CMAKE_COMMAND}
                   --cpack=${CMAKE_CPACK_COMMAND} --cc=${CMAKE_C_COMPILER}
                   --with-man-pages=$<BOOL:${HELP2MAN_EXECUTABLE}>
                   --with-serve=$<TARGET_EXISTS:tkb-serve> ${tkb_install_test_flags})
endif()
