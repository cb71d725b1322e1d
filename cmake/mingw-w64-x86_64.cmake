# The same Windows program built for 64-bit, so that its tests run under 64-bit wine on machines
# whose kernel runs no 32-bit x86 programs (and so no 32-bit wine).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QUENVAR_WINE_LOADER /usr/lib/wine/wine64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
