# The shipped Windows program: 32-bit, run under 32-bit wine.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QUENVAR_WINE_LOADER /usr/lib/wine/wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
