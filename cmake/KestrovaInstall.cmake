# Installation and the Debian package. `cmake --install` puts the programs, the menu entry, the
# icons, the AppStream metainfo and the console's man page under the prefix; the simulator is its
# own component ("sim") and stays out of the package.
include(GNUInstallDirs)

set(KESTROVA_APP_ID org.kestrova.Kestrova)

install(TARGETS kestrova-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT kestrova)
install(FILES ${PROJECT_SOURCE_DIR}/docs/kestrova-cli.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT kestrova)
if(TARGET kestrova-sim)
  install(TARGETS kestrova-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT sim EXCLUDE_FROM_ALL)
endif()
if(TARGET kestrova)
  install(TARGETS kestrova RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT kestrova)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/${KESTROVA_APP_ID}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT kestrova)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/${KESTROVA_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT kestrova)
  install(DIRECTORY ${KESTROVA_ICON_DIR}/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons COMPONENT kestrova)
endif()

set(CPACK_PACKAGE_NAME kestrova)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kestrova")
set(CPACK_PACKAGE_CONTACT "Kestrova developers <kestrova@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Copies marketplace listings into import packages for listing tools")
set(CPACK_PACKAGE_DESCRIPTION "Kestrova collects single items, category lists or whole shops from \
the marketplace and writes the import package (data file and pictures) a listing tool reads. \
Desktop program and console.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Only the program's component; the simulator is for tests and demos.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};kestrova;/")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# Not found by library scanning: the X11 platform plugin and Qt's own Chinese texts.
if(TARGET kestrova)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n")
endif()
include(CPack)
