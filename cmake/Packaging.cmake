# Debian packages made by CPack (scripts/package): one package holding everything `cmake --install`
# puts in place, under /usr. Depends is found by dpkg-shlibdeps from the libraries the programs
# actually link; libmpv, which the player loads when it first plays a video, and Qt's catalogues
# are named; what they load at run time without linking it (Qt's platform plugins, the Korean
# fonts) is recommended.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME halvio-player)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Halvio")
set(CPACK_PACKAGE_CONTACT "Halvio Player maintainers <maintainers@halvio.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "player for packaged multimedia lectures")
set(CPACK_PACKAGE_DESCRIPTION
    "Halvio Player plays lectures packed into one .KOB archive: pages with timed drawings, pictures,
SWF movies and web pages, shown in step with a recorded voice or a video. The package also holds
the command-line tool halvio, which inspects, renders, packs and converts lectures, and the
updater upkeeper.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "qt6-qpa-plugins, fonts-nanum")
# Qt's own dialogs and buttons speak Korean only with its catalogues, which no library links.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n, libmpv2")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "desktop-file-utils, shared-mime-info")

# The maintainer scripts refresh the desktop's menu, MIME and icon databases.
set(HALVIO_PACKAGE_DATADIR ${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR})
foreach(script postinst postrm)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/${script}.in ${CMAKE_BINARY_DIR}/debian/${script} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                  WORLD_EXECUTE)
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/debian/postinst ${CMAKE_BINARY_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
