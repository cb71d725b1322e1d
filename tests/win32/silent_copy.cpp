// Stands in for a copy of Quenvar that has hung, for the end-to-end tests under wine: a window of
// the main window's class (kFormWindowClass, platform/win32/FormWindow.h) whose thread never takes
// another message. Prints "ready" once the window exists, then sleeps until it is ended.
#include <windows.h>

#include <cstdio>

int main() {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"QuenvarForm";
  if (!RegisterClassW(&windowClass) ||
      !CreateWindowW(L"QuenvarForm", L"silent copy", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                     nullptr, windowClass.hInstance, nullptr)) {
    std::fprintf(stderr, "win32-silent-copy: cannot make the window (error %lu)\n", GetLastError());
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  Sleep(INFINITE);
  return 0;
}
