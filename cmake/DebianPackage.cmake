# The .deb, made by `cpack` (the `package` target): the installed files under /usr, the binary
# stripped, and the dependencies dpkg-shlibdeps finds in it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quenvar)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${QUENVAR_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "clicks the left mouse button at a fixed interval")
set(CPACK_PACKAGE_DESCRIPTION [[
Quenvar is a small auto-clicker with a Japanese interface. Type the interval
in milliseconds and start a run: once per interval it presses and releases
the left mouse button wherever the pointer is, and counts the clicks in its
window, until it is stopped. F10, F11 and F12 start, stop and end it.

It clicks on X11 through the XTest extension, and natively on the Wayland
desktops of wlroots compositors (sway and others), KDE Plasma and GNOME.]])
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${QUENVAR_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt loads its Wayland platform at run time, where dpkg-shlibdeps cannot see it; a Wayland
# session asks for it. The window's texts need a face with Japanese and Latin letters, which a
# minimal system lacks: IPAPGothic first, the face the window names after the design's own and
# the one drawn to its widths (the Noto CJK faces' full-width kana overrun the labels), then any
# Japanese gothic.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-wayland, fonts-ipafont-gothic | fonts-japanese-gothic | fonts-noto-cjk")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_OUTPUT_FILE_PREFIX ${QUENVAR_PACKAGE_DIR})
include(CPack)
