# The Debian package for a first installation (`cpack -G DEB` in the build folder):
# /opt/sonavel holds the executables with the resource folders beside them, as in the build's bin/;
# /usr/bin gets links to them, and the desktop menu an entry with its icon. The package is
# sonavel_<version>_<architecture>.deb.
set(SONAVEL_PACKAGE_DIR opt/sonavel)

install(TARGETS sonavel sonavel-inspect RUNTIME DESTINATION ${SONAVEL_PACKAGE_DIR})
install(DIRECTORY ${SONAVEL_BIN_DIR}/reports DESTINATION ${SONAVEL_PACKAGE_DIR}
  PATTERN lastPath.txt EXCLUDE)
set(sonavel_links ${CMAKE_BINARY_DIR}/packaging/usr-bin)
file(MAKE_DIRECTORY ${sonavel_links})
foreach(program sonavel sonavel-inspect)
  file(CREATE_LINK /${SONAVEL_PACKAGE_DIR}/${program} ${sonavel_links}/${program} SYMBOLIC)
  install(FILES ${sonavel_links}/${program} DESTINATION usr/bin)
endforeach()
install(FILES ${CMAKE_CURRENT_LIST_DIR}/sonavel.desktop DESTINATION usr/share/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/sonavel.svg DESTINATION usr/share/icons/hicolor/scalable/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sonavel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "${SONAVEL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Raporty z badań pochłaniania dźwięku (rura impedancyjna, komora pogłosowa)")
set(CPACK_PACKAGE_DESCRIPTION "Sonavel turns impedance tube exports and reverberation chamber \
measurement series, with the operator's results workbooks, into typeset PDF test reports and files \
the results in the laboratory's MySQL/MariaDB database.")
set(CPACK_PACKAGING_INSTALL_PREFIX /)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SONAVEL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# Libraries are found by dpkg-shlibdeps; the programs and data the stages call at run time are not.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "adduser, qt6-qpa-plugins, qt6-translations-l10n, texlive-luatex, texlive-latex-recommended, texlive-pictures, texlive-lang-polish, lmodern, fonts-lmodern")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/postinst ${CMAKE_CURRENT_LIST_DIR}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
