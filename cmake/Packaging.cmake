# The Debian package sheetapp_<version>-<revision>_<arch>.deb of the installed tree
# (scripts/package configures, builds, runs cpack and lintian).
#
# Layout under /usr: bin/sheetapp, bin/servicesim; lib/sheetapp/ the host's own: lib/ the
# host libraries (private to the host: no other program links them and they have no
# versioned ABI, so they stay out of the linker's public folders and need no ldconfig),
# mui/ its translations, plugins/tmplhost/ the plug-in as the host loads it; share/ the
# menu entry, icons, metadata, manuals, SDK and docs. sheetapp finds the libraries through
# its RUNPATH $ORIGIN/../lib/sheetapp/lib, the libraries one another through $ORIGIN, the
# plug-in them through $ORIGIN/../../lib, and sheetapp the plug-ins in
# lib/sheetapp/plugins (defaultPluginsDir).

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sheetapp)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${SHEETAPP_DEBIAN_REVISION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGE_VENDOR "The tmplhost developers")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "tmplhost maintainers <maintainers@tmplhost.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "spreadsheet host with the tmplhost template plug-in")
# The extended description (CPack indents it and marks the empty line).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "sheetapp opens Excel workbooks (.xlsx) and shows them in windows with a
ribbon. Its plug-in tmplhost adds a template tab for workbooks made from a
template, script pages that reach the host through the OpenPlatform object,
a financial data-store client, and add-in apps with signed requests and
grants.

The package also holds servicesim, a loopback simulator of the online
services, for trying the program and developing script pages offline, and
the page authors' SDK.")
# Depends comes from dpkg-shlibdeps over the package's programs and libraries; the host
# libraries are found in the package itself.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
# Stripped as Debian strips (dh_strip): no symbol tables, no compiler notes.
set(CPACK_STRIP_FILES OFF)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PackagingStrip.cmake)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/package)
include(CPack)
