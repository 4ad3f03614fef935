# The Debian package: `cpack -G DEB` (or the `package` target) in a Linux
# build gives morvalt_<version>_amd64.deb, installing under /usr the library
# with its soname and symbolic links, the header, the CMake and pkg-config
# packages, the tool, its man page and completions. Included from
# cmake/install.cmake for builds that are not Windows.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morvalt)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Morvalt developers")
set(CPACK_PACKAGE_CONTACT "The Morvalt developers <morvalt@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "password-protected configuration store for desktop applications")
set(CPACK_PACKAGE_DESCRIPTION
    "A host program opens a configuration file by path and password and gets
a handle; with it, it reads and writes values by section and key, attaches
memos, walks sections and keys in order, renames and erases them, and changes
the password. Every change is saved atomically when the call returns.

This package holds the shared library libmorvalt.so.1, its header and the
CMake and pkg-config files to build against it, and the morvalt tool, which
looks into, edits, checks and mends configuration files from a shell.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://example.org/morvalt")
# Depends from what the library and the tool link (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# A package puts zsh completions in vendor-completions (site-functions is the
# local administrator's), its man pages compressed, and a copyright file and a
# changelog in its doc folder: the staging tree is mended before packing.
string(TIMESTAMP MORVALT_DEB_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(MORVALT_DEB_DIR ${PROJECT_BINARY_DIR}/debian)
file(WRITE ${MORVALT_DEB_DIR}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Morvalt
Upstream-Contact: ${CPACK_PACKAGE_CONTACT}

Files: *
Copyright: The Morvalt developers
License: custom
 Morvalt is distributed by its developers under the terms they state with
 each release; ask them before passing it on.
")
file(WRITE ${MORVALT_DEB_DIR}/changelog
"morvalt (${PROJECT_VERSION}) unstable; urgency=medium

  * Release ${PROJECT_VERSION}.

 -- ${CPACK_PACKAGE_CONTACT}  ${MORVALT_DEB_DATE}
")
# A host linked against libmorvalt.so.1 depends on this package from this
# version on, and dpkg runs ldconfig once after installing or removing it (a
# trigger, not a call from a maintainer script).
file(WRITE ${MORVALT_DEB_DIR}/shlibs
     "libmorvalt ${PROJECT_VERSION_MAJOR} morvalt (>= ${PROJECT_VERSION})\n")
file(WRITE ${MORVALT_DEB_DIR}/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${MORVALT_DEB_DIR}/shlibs ${MORVALT_DEB_DIR}/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

configure_file(${CMAKE_CURRENT_LIST_DIR}/debian_staging.cmake.in
               ${PROJECT_BINARY_DIR}/debian_staging.cmake @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_BINARY_DIR}/debian_staging.cmake)

include(CPack)
