# What the installed tree holds besides the programs and the component, and the
# two Debian packages CPack makes of it (cpack -G DEB in the build folder):
# verbatik-cli (install component cli: vbkconsole, vbkbatch, the host, the
# component, their man pages; no Qt) and verbatik (gui: the window, its desktop
# files and manual), which depends on it.

set(VBK_ICON_SIZES 16 22 24 32 48 64 128 256)
install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/verbatik.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT gui)
foreach(size ${VBK_ICON_SIZES})
  install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/hicolor/${size}x${size}/apps/verbatik.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps COMPONENT gui)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/resources/org.example.verbatik.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT gui)
# The manual, registered with the system's documentation index.
install(FILES ${PROJECT_SOURCE_DIR}/resources/debian/verbatik.doc-base
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc-base RENAME verbatik COMPONENT gui)

# Man pages and the changelog go in compressed, without a time stamp, as Debian wants them.
find_program(VBK_GZIP gzip REQUIRED)
set(VBK_PACKAGED_DOCS)
foreach(page vbkbatch vbkconsole verbatik)
  set(out ${CMAKE_BINARY_DIR}/share/man/man1/${page}.1.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/share/man/man1
    COMMAND ${VBK_GZIP} -9nc ${PROJECT_SOURCE_DIR}/resources/man/${page}.1 > ${out}
    DEPENDS ${PROJECT_SOURCE_DIR}/resources/man/${page}.1 VERBATIM)
  list(APPEND VBK_PACKAGED_DOCS ${out})
  set(component cli)
  if(page STREQUAL verbatik)
    set(component gui)
  endif()
  install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endforeach()
set(changelog ${CMAKE_BINARY_DIR}/share/doc/verbatik/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/share/doc/verbatik
  COMMAND ${VBK_GZIP} -9nc ${PROJECT_SOURCE_DIR}/resources/debian/changelog > ${changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/resources/debian/changelog VERBATIM)
list(APPEND VBK_PACKAGED_DOCS ${changelog})
add_custom_target(vbk_packaged_docs ALL DEPENDS ${VBK_PACKAGED_DOCS})
# Every Debian package carries its own copyright and changelog.
foreach(package verbatik-cli verbatik)
  set(component cli)
  if(package STREQUAL verbatik)
    set(component gui)
  endif()
  install(FILES ${changelog} ${PROJECT_SOURCE_DIR}/resources/debian/copyright
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()
# vbkbatch's recipes for GNU parallel and Slurm job arrays, as its man page shows them.
install(PROGRAMS ${PROJECT_SOURCE_DIR}/batch/recipes/vbkbatch-slurm.sh ${PROJECT_SOURCE_DIR}/batch/recipes/vbkbatch-parallel.sh
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/verbatik-cli/examples COMPONENT cli)

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli gui)
set(CPACK_DEBIAN_CLI_PACKAGE_NAME verbatik-cli)
set(CPACK_DEBIAN_GUI_PACKAGE_NAME verbatik)
set(CPACK_DEBIAN_CLI_DESCRIPTION
    "PDF to text converter, console and bulk, without a window
Verbatik turns PDF documents into text files (plain text, or simple HTML
when asked), one document or whole folder trees at a time. This package
holds the console program vbkconsole, the bulk converter vbkbatch (with a
report, resumable runs and shards for GNU parallel and Slurm) and the
conversion component PAGEMILL with its host process, and needs no graphical
libraries: for servers and cluster nodes.")
set(CPACK_DEBIAN_GUI_DESCRIPTION
    "PDF to text converter, windowed
Verbatik turns PDF documents into text files (plain text, or simple HTML
when asked), one document or whole folder trees at a time, including
documents on the web. This package holds the windowed program verbatik and
its manual; the console and bulk programs and the conversion component are
in verbatik-cli, which it depends on.")
set(CPACK_DEBIAN_GUI_PACKAGE_DEPENDS "verbatik-cli (= ${PROJECT_VERSION})")
set(CPACK_PACKAGE_NAME verbatik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kestrelmoor Software")
set(CPACK_PACKAGE_CONTACT "Kestrelmoor Software <verbatik@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "PDF to text converter, windowed, console and bulk")
set(CPACK_PACKAGE_DESCRIPTION
    "Verbatik turns PDF documents into text files (plain text, or simple HTML
when asked), one document or whole folder trees at a time, including
documents on the web. The windowed program verbatik, the console program
vbkconsole and the bulk converter vbkbatch (with a report, resumable runs
and shards for GNU parallel and Slurm) share one settings file and drive the
conversion component PAGEMILL, which runs in a separate host process.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://verbatik.example.org/")
# The libraries come from what the binaries link; the rest is what the program runs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The component opens Tesseract by name on the first page it reads and libidn on
# the first locked document, the programs libsodium on the first stored password,
# so no binary names them;
# the English and script-detection data are what OcrLanguages=eng reads with.
# A host of few page threads runs on mimalloc where it is installed.
set(CPACK_DEBIAN_CLI_PACKAGE_DEPENDS "libtesseract5, libsodium23, libidn12")
set(CPACK_DEBIAN_CLI_PACKAGE_RECOMMENDS "tesseract-ocr-eng, tesseract-ocr-osd, libmimalloc2.0")
# fonts-noto-cjk: the layout font has no Chinese, Japanese or Korean, and file names may.
set(CPACK_DEBIAN_GUI_PACKAGE_RECOMMENDS "fonts-wine, fonts-noto-cjk, xdg-utils")
set(CPACK_DEBIAN_CLI_PACKAGE_SECTION text)
set(CPACK_DEBIAN_GUI_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
include(CPack)
