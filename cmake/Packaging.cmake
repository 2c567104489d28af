# A Debian package of the app, built by CPack (scripts/package). Its dependencies are computed by
# dpkg-shlibdeps from the libraries the binary links, never listed by hand.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "kindrel")
set(CPACK_PACKAGE_VENDOR "Kindrel")
set(CPACK_PACKAGE_CONTACT "Kindrel packaging <packaging@kindrel.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tray app of the Kindrel family DNS protection")
set(CPACK_PACKAGE_DESCRIPTION
    "Kindrel keeps a family's computers safe with DNS filtering. This tray app shows whether\n"
    "protection is on and lets the user switch it, pairs the computer with a family account by\n"
    "a four-character code and keeps the family informed. It needs the Kindrel filtering\n"
    "service on the same computer.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGE_HOMEPAGE_URL "https://kindrel.example/")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "net")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_RELEASE "${KINDREL_BUILD_NUMBER}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
