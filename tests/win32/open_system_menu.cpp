// Opens another program's window menu as Alt+Space does, for the end-to-end tests under wine: the
// window manager there takes Alt+Space for its own menu before wine sees it.
// Usage: win32-open-system-menu TITLE
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: win32-open-system-menu TITLE\n");
    return 2;
  }
  HWND window = FindWindowW(nullptr, argv[1]);
  if (!window) {
    std::fprintf(stderr, "win32-open-system-menu: no window with that title\n");
    return 1;
  }
  // What DefWindowProc makes of Alt+Space.
  if (!PostMessageW(window, WM_SYSCOMMAND, SC_KEYMENU, L' ')) {
    std::fprintf(stderr, "win32-open-system-menu: cannot post (error %lu)\n", GetLastError());
    return 1;
  }
  return 0;
}
