# Installation and the Debian package. `cmake --install` puts the programs, the menu entry, the
# icons, the AppStream metainfo and the console's man page under the prefix; the simulator is its
# own component ("sim") and stays out of the package.
include(GNUInstallDirs)

set(KESTROVA_APP_ID org.kestrova.Kestrova)

install(TARGETS kestrova-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT kestrova)
# Man pages and the changelog go in compressed (-n: no name or time stamp, so builds repeat).
find_program(KESTROVA_GZIP gzip)
foreach(doc docs/kestrova-cli.1 docs/kestrova.1 packaging/debian/changelog)
  get_filename_component(doc_name ${doc} NAME)
  set(gz ${PROJECT_BINARY_DIR}/compressed/${doc_name}.gz)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${doc})
  if(KESTROVA_GZIP)
    file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/compressed)
    execute_process(COMMAND ${KESTROVA_GZIP} -9nc ${PROJECT_SOURCE_DIR}/${doc} OUTPUT_FILE ${gz})
  endif()
endforeach()
if(KESTROVA_GZIP)
  install(FILES ${PROJECT_BINARY_DIR}/compressed/kestrova-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT kestrova)
  install(FILES ${PROJECT_BINARY_DIR}/compressed/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kestrova
          COMPONENT kestrova)
else()
  install(FILES ${PROJECT_SOURCE_DIR}/docs/kestrova-cli.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT kestrova)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kestrova COMPONENT kestrova)
# Tells the programs they are installed, wherever the prefix is.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/installed DESTINATION ${CMAKE_INSTALL_DATADIR}/kestrova
        COMPONENT kestrova)
if(TARGET kestrova-sim)
  install(TARGETS kestrova-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT sim EXCLUDE_FROM_ALL)
endif()
if(TARGET kestrova)
  install(TARGETS kestrova RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT kestrova)
  if(KESTROVA_GZIP)
    install(FILES ${PROJECT_BINARY_DIR}/compressed/kestrova.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
            COMPONENT kestrova)
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/${KESTROVA_APP_ID}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT kestrova)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/${KESTROVA_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT kestrova)
  install(DIRECTORY ${KESTROVA_ICON_DIR}/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons COMPONENT kestrova)
endif()

set(CPACK_PACKAGE_NAME kestrova)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kestrova")
set(CPACK_PACKAGE_CONTACT "Kestrova developers <packaging@kestrova.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Copies marketplace listings into import packages for listing tools")
# Lines of at most 80 characters, as the control file wants them.
set(CPACK_PACKAGE_DESCRIPTION "Kestrova collects single items, category lists or whole shops from the\n\
marketplace and writes the import package (data file and pictures) a listing\n\
tool reads. Desktop program and console.")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://kestrova.org/)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Only the program's component; the simulator is for tests and demos.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};kestrova;/")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# Not found by library scanning: the X11 platform plugin, Qt's own Chinese texts, and a font with
# Chinese glyphs (without one every label is a row of empty boxes).
if(TARGET kestrova)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "qt6-qpa-plugins, qt6-translations-l10n, fonts-noto-cjk | fonts-wqy-microhei | fonts-wqy-zenhei | fonts-arphic-uming")
endif()
include(CPack)
