# The Debian libraries the modules use, each found once as an imported target.
find_package(nlohmann_json 3.10 REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n data)
find_package(EXPAT REQUIRED)
find_package(LibArchive REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
pkg_check_modules(SECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
# Desktop entries (GDesktopAppInfo) live in GIO's Unix part.
pkg_check_modules(GIO_UNIX REQUIRED IMPORTED_TARGET gio-unix-2.0)
pkg_check_modules(CMARK_GFM REQUIRED IMPORTED_TARGET libcmark-gfm)

# The Qt user interface (not in the fuzz build, which holds the libraries that read outside input).
if(QM_BUILD_UI AND NOT QM_FUZZ)
    find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network DBus Test)
    # The X connection Qt's xcb platform runs on, for the one focus request Qt can't make.
    pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
endif()
