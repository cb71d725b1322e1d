// A Win32 window that counts the clicks it receives, for the end-to-end tests under wine: clicks
// made with mouse_event stay inside wine and never reach the X server, so only a window of wine's
// own can see them. Usage: win32-click-probe LEFT,TOP,WIDTH,HEIGHT
// Prints "ready" once the window is on screen, then "down BUTTON" and "up BUTTON" for each press
// and release, BUTTON being left, right or middle, one per line.
#include <windows.h>

#include <cstdio>

namespace {

// The class has no CS_DBLCLKS: a double click arrives as two presses.
void Report(UINT message) {
  const bool down =
      message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN;
  const char* button = message == WM_RBUTTONDOWN || message == WM_RBUTTONUP   ? "right"
                       : message == WM_MBUTTONDOWN || message == WM_MBUTTONUP ? "middle"
                                                                              : "left";
  std::printf("%s %s\n", down ? "down" : "up", button);
  std::fflush(stdout);
}

// The probe never takes the focus, so the program under test keeps its keys.
LRESULT CALLBACK ProbeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
      Report(message);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

int main(int argc, char** argv) {
  RECT bounds{};
  if (argc != 2 || std::sscanf(argv[1], "%ld,%ld,%ld,%ld", &bounds.left, &bounds.top, &bounds.right,
                               &bounds.bottom) != 4) {
    std::fprintf(stderr, "usage: win32-click-probe LEFT,TOP,WIDTH,HEIGHT\n");
    return 2;
  }
  WNDCLASSEXW description{};
  description.cbSize = sizeof description;
  description.lpfnWndProc = ProbeWindowProc;
  description.hInstance = GetModuleHandleW(nullptr);
  description.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  description.hbrBackground = GetSysColorBrush(COLOR_HIGHLIGHT);
  description.lpszClassName = L"QuenvarClickProbe";
  RegisterClassExW(&description);
  HWND window = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOPMOST, description.lpszClassName,
                                L"click probe", WS_POPUP, bounds.left, bounds.top, bounds.right,
                                bounds.bottom, nullptr, nullptr, description.hInstance, nullptr);
  if (!window) {
    std::fprintf(stderr, "win32-click-probe: cannot create the window (error %lu)\n",
                 GetLastError());
    return 1;
  }
  ShowWindow(window, SW_SHOWNOACTIVATE);
  UpdateWindow(window);
  std::printf("ready\n");
  std::fflush(stdout);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
