# The Debian package: `make package`, or `cpack -G DEB` in a build folder.
# The QML module and the fonts are embedded in the executable, so it installs the executable,
# an icon, a menu entry and an XDG autostart entry that starts the display at login.
include(GNUInstallDirs)
# Packaging needs the program, not every test and benchmark first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS customer-display RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/customer-display.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/assets/customer-display.png
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/customer-display-autostart.desktop
  DESTINATION /etc/xdg/autostart RENAME customer-display.desktop)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME customer-display)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Customer Display maintainers <customer-display@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Customer-facing screen beside a point-of-sale terminal")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# Shared libraries are found by dpkg-shlibdeps; QML modules are loaded at run time, so they
# are named here (the ones the screens import, and what those need).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "qml6-module-qtqml, qml6-module-qtqml-models, qml6-module-qtqml-workerscript, qml6-module-qtquick, qml6-module-qtquick-window, qml6-module-qtquick-layouts, qml6-module-qtquick-controls, qml6-module-qtquick-templates, qt6-image-formats-plugins")
include(CPack)
