#include "platform/win32/OwnedWindow.h"

#include <string>

#include "platform/win32/SystemError.h"
#include "platform/win32/WideText.h"

OwnedWindowClass::OwnedWindowClass(const WNDCLASSEXW& description)
    : name_(description.lpszClassName) {
  if (!RegisterClassExW(&description)) {
    throw SystemError("cannot register the window class " + Utf8FromWide(name_));
  }
}

HWND OwnedWindowClass::Create(void* owner, const char* what, const wchar_t* title, DWORD style,
                              int width, int height, HWND parent) const {
  // A message-only window has no place on screen; any other is placed where the system chooses.
  const int position = parent == HWND_MESSAGE ? 0 : CW_USEDEFAULT;
  HWND window = CreateWindowExW(0, name_, title, style, position, position, width, height, parent,
                                nullptr, GetModuleHandleW(nullptr), owner);
  if (!window) throw SystemError(std::string("cannot create the window of ") + what);
  return window;
}

void DestroyOwnedWindow(HWND window) {
  SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  DestroyWindow(window);
}
