# Installation and the Debian package.
#
#   cmake --install build [--prefix P] [--strip]   (DESTDIR is honoured;
#                                                  make install strips)
#   cpack -G DEB                                   (make deb)
#
# What goes where, below the prefix:
#   bin/kvorn695, kelvcfg, kelvbridge    the programs
#   lib/kelvorn/dosbin/kelvtool          the stand-ins, once, with the twelve
#   lib/kelvorn/dosbin/PKUNZIP.EXE ...   DOS names as links to it: the
#                                        directory the DOS PATH names
#   share/kelvorn/signatures/eicar.hdb   the EICAR-only signatures, for trials
#   share/kelvorn/texts/                 the caller texts YESVIRI, NOVIRI and
#                                        BAD-CRC (.CLR, .MSG), a board's start
#   share/man/man1, man7                 kvorn695(1), kelvcfg(1),
#                                        kelvbridge(1), kelvorn-standins(7)
#   lib/systemd/system/kelvbridge.service  the bridge's unit
#   share/doc/kelvorn                    README, the stand-ins' manual

include(GNUInstallDirs)

# The version that --version and the package show.
target_compile_definitions(kvorn695 PRIVATE KELVORN_VERSION="${PROJECT_VERSION}")

set(KELVORN_INSTALL_DOSBIN lib/kelvorn/dosbin)
set(KELVORN_INSTALL_DATA ${CMAKE_INSTALL_DATADIR}/kelvorn)
set(KELVORN_INSTALL_DOC ${CMAKE_INSTALL_DATAROOTDIR}/doc/kelvorn)

install(TARGETS kvorn695 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The stand-ins: kelvtool once, and each DOS name a relative link to it, so
# the directory can be moved whole (DESTDIR, a package's root).
install(TARGETS kelvtool RUNTIME DESTINATION ${KELVORN_INSTALL_DOSBIN})
get_directory_property(dos_names DIRECTORY ${CMAKE_SOURCE_DIR}/tools DEFINITION KELVORN_DOS_NAMES)
set(links_dir ${CMAKE_BINARY_DIR}/install-links)
file(MAKE_DIRECTORY ${links_dir})
set(links)
foreach(name ${dos_names})
  file(CREATE_LINK kelvtool ${links_dir}/${name} SYMBOLIC)
  list(APPEND links ${links_dir}/${name})
endforeach()
install(FILES ${links} DESTINATION ${KELVORN_INSTALL_DOSBIN})

install(FILES ${CMAKE_SOURCE_DIR}/tools/signatures/eicar.hdb
        DESTINATION ${KELVORN_INSTALL_DATA}/signatures)

# The caller texts, a new board's starting point: installed, and copied into
# the build as build/texts/, so the programs find them there as they do below
# the prefix.
file(GLOB caller_texts ${CMAKE_SOURCE_DIR}/texts/*.CLR ${CMAKE_SOURCE_DIR}/texts/*.MSG)
install(FILES ${caller_texts} DESTINATION ${KELVORN_INSTALL_DATA}/texts)
set(built_texts)
foreach(text ${caller_texts})
  get_filename_component(name ${text} NAME)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/texts/${name}
    COMMAND ${CMAKE_COMMAND} -E copy ${text} ${CMAKE_BINARY_DIR}/texts/${name}
    DEPENDS ${text}
    COMMENT "Copying the caller text ${name}")
  list(APPEND built_texts ${CMAKE_BINARY_DIR}/texts/${name})
endforeach()
add_custom_target(caller_texts ALL DEPENDS ${built_texts})

# Man pages, compressed as Debian keeps them.
function(kelvorn_install_man_pages target)
  set(outputs)
  foreach(page ${ARGN})
    get_filename_component(name ${page} NAME)
    string(REGEX REPLACE ".*\\." "" section ${name})
    set(out ${CMAKE_BINARY_DIR}/man/${name}.gz)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/${page} > ${out}
      DEPENDS ${CMAKE_SOURCE_DIR}/${page}
      COMMENT "Compressing the man page ${name}")
    list(APPEND outputs ${out})
    install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${outputs})
endfunction()
kelvorn_install_man_pages(manpages man/kvorn695.1 man/kelvorn-standins.7)

# The setup utility with its man page, and the bridge from nodes in a DOS
# emulator (beside kvorn695, where it looks for it), where they are built.
# They may be defined after this file is read, so their rules wait for the
# end of the top directory.
function(kelvorn_install_other_programs)
  if(TARGET kelvcfg)
    install(TARGETS kelvcfg RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    kelvorn_install_man_pages(kelvcfg_manpage man/kelvcfg.1)
  endif()
  if(TARGET kelvbridge)
    install(TARGETS kelvbridge RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    kelvorn_install_man_pages(kelvbridge_manpage man/kelvbridge.1)
    # The systemd unit, naming kelvbridge where this installation puts it
    # (the prefix is known only at install time: the package's is /usr):
    # lib/systemd/system below the prefix, where systemd looks for units.
    install(CODE "
      file(READ \"${CMAKE_SOURCE_DIR}/bridge/kelvbridge.service.in\" unit)
      string(REPLACE \"@KELVBRIDGE_PROGRAM@\" \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/kelvbridge\" unit \"\${unit}\")
      set(unit_path \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/systemd/system/kelvbridge.service\")
      message(STATUS \"Installing: \${unit_path}\")
      file(WRITE \"\${unit_path}\" \"\${unit}\")")
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL kelvorn_install_other_programs)

install(FILES README.md DESTINATION ${KELVORN_INSTALL_DOC})
install(FILES docs/standins.md docs/status-screen.png DESTINATION ${KELVORN_INSTALL_DOC}/docs)
set(changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/cmake/debian/changelog > ${changelog}
  DEPENDS ${CMAKE_SOURCE_DIR}/cmake/debian/changelog
  COMMENT "Compressing the changelog")
add_custom_target(changelog ALL DEPENDS ${changelog})
install(FILES ${changelog} cmake/debian/copyright DESTINATION ${KELVORN_INSTALL_DOC})

# The Debian package. Its Depends are the run list of scripts/install-deps
# and the libraries the programs link (dpkg-shlibdeps).
execute_process(COMMAND ${CMAKE_SOURCE_DIR}/scripts/install-deps --print run
  OUTPUT_VARIABLE run_packages OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REPLACE "\n" ", " run_depends "${run_packages}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvorn)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kelvorn")
set(KELVORN_MAINTAINER "Kelvorn developers <kelvorn@example.org>"
    CACHE STRING "The Maintainer of the Debian package")
set(CPACK_PACKAGE_CONTACT "${KELVORN_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KELVORN_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "upload processor for T.A.G. bulletin-board systems")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Kelvorn checks every file a caller uploads to a T.A.G. BBS while the
caller waits: the archiver of the upload's format tests it, ClamAV scans
what it holds, level by level through nested archives, an infected upload
goes to quarantine and a damaged one to a bad-CRC directory. A clean upload
is repacked in the SysOp's archive format, stamped with the board's comment
or, for a GIF picture, made smaller, and its DIR entry is completed.
.
It keeps every DOS file layout of the BBS, so it works on the files of a
board that runs in a DOS emulator on the same disk. The archivers, the virus
scanner and the picture tools it runs are small stand-ins over Debian's own
tools.")
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${run_depends}")
# clamd scans without loading the signatures for every upload; jlha writes
# LZH archives, for boards that convert uploads to LZH.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "clamav-daemon, clamdscan")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "jlha-utils")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/debian/installed-size.cmake)
include(CPack)

# Every man page renders without a warning; the installed files and the
# package, unpacked into a scratch root, run an upload.
file(GLOB man_sources ${CMAKE_SOURCE_DIR}/man/*.[1-9])
add_test(NAME ManPages.RenderWithoutWarnings
  COMMAND ${CMAKE_SOURCE_DIR}/tests/check-man-pages ${man_sources})
if(KELVORN_SANITIZE)
  set(build_kind sanitized)
else()
  set(build_kind release)
endif()
add_test(NAME Install.TheInstalledFilesAndThePackageRunAnUpload
  COMMAND ${CMAKE_SOURCE_DIR}/tests/installed-upload ${CMAKE_BINARY_DIR} ${build_kind})
set_tests_properties(ManPages.RenderWithoutWarnings Install.TheInstalledFilesAndThePackageRunAnUpload
  PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
