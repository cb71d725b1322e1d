// Reports the controls of another program's window, for the end-to-end tests under wine: one line
// per child window in z-order, "CLASS<TAB>LEFT,TOP,RIGHT,BOTTOM<TAB>TEXT", the rectangle in the
// window's client coordinates, the text as the control holds it, in UTF-8, each line end written
// as "\n" so that one control stays on one line. With --disabled, only the controls disabled.
// Usage: win32-window-report [--disabled] TITLE
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

std::string Utf8(const std::wstring& text) {
  std::string utf8(text.size() * 3, '\0');
  utf8.resize(static_cast<std::size_t>(
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(),
                          static_cast<int>(utf8.size()), nullptr, nullptr)));
  return utf8;
}

// GetWindowText does not ask another process's control for its text: WM_GETTEXT does.
std::wstring TextOf(HWND window) {
  DWORD_PTR length = 0;
  SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length);
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                      SMTO_ABORTIFHUNG, 5000, &copied);
  text.resize(copied);
  std::wstring oneLine;
  for (const wchar_t character : text) {
    if (character == L'\n') oneLine += L"\\n";
    if (character != L'\r' && character != L'\n') oneLine += character;
  }
  return oneLine;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const bool disabledOnly = argc == 3 && std::wcscmp(argv[1], L"--disabled") == 0;
  if (argc != 2 && !disabledOnly) {
    std::fprintf(stderr, "usage: win32-window-report [--disabled] TITLE\n");
    return 2;
  }
  HWND window = FindWindowW(nullptr, argv[argc - 1]);
  if (!window) {
    std::fprintf(stderr, "win32-window-report: no window with that title\n");
    return 1;
  }
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (disabledOnly && IsWindowEnabled(child)) continue;
    wchar_t windowClass[256] = {};
    GetClassNameW(child, windowClass, 256);
    RECT rect{};
    GetWindowRect(child, &rect);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
    std::printf("%s\t%ld,%ld,%ld,%ld\t%s\n", Utf8(windowClass).c_str(), rect.left, rect.top,
                rect.right, rect.bottom, Utf8(TextOf(child)).c_str());
  }
  return 0;
}
