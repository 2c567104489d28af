# A Debian package of the app, built by CPack (scripts/package). Its dependencies are computed by
# dpkg-shlibdeps from the libraries the binary links, never listed by hand.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "kindrel")
set(CPACK_PACKAGE_VENDOR "Kindrel")
set(CPACK_PACKAGE_CONTACT "Kindrel packaging <packaging@kindrel.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tray app of the Kindrel family DNS protection")
# Debian wants the long description in lines of at most 80 characters.
set(CPACK_PACKAGE_DESCRIPTION
    "Kindrel keeps a family's computers safe with DNS filtering. This tray app\n"
    "shows whether protection is on and lets the user switch it, pairs the\n"
    "computer with a family account by a four-character code and keeps the\n"
    "family informed. It needs the Kindrel filtering service on the same computer.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGE_HOMEPAGE_URL "https://kindrel.example/")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_DEBIAN_PACKAGE_RELEASE "${KINDREL_BUILD_NUMBER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "net")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# The copyright file and the changelog every Debian package carries. They belong to the package
# only, so they are a component of their own that a plain "cmake --install" leaves out.
# SOURCE_DATE_EPOCH, when set, fixes the changelog's date (reproducible packages).
string(TIMESTAMP KINDREL_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
string(TIMESTAMP KINDREL_COPYRIGHT_YEAR "%Y" UTC)
set(debian_docs "${CMAKE_BINARY_DIR}/debian")
configure_file(cmake/debian/copyright.in "${debian_docs}/copyright" @ONLY)
configure_file(cmake/debian/changelog.in "${debian_docs}/changelog" @ONLY)
execute_process(COMMAND gzip -9 -n -c "${debian_docs}/changelog"
    OUTPUT_FILE "${debian_docs}/changelog.Debian.gz" COMMAND_ERROR_IS_FATAL ANY)
install(FILES "${debian_docs}/copyright" "${debian_docs}/changelog.Debian.gz"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME}"
    COMPONENT debian EXCLUDE_FROM_ALL)
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/"
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};debian;/")

include(CPack)
