#pragma once

#include "platform/win32/Win32.h"

// A window class registered on first use, whose windows carry the C++ object they were created
// for, so that its window procedure can hand messages to that object.
class OwnedWindowClass {
 public:
  // Registers the class; throws SystemError with the system's reason when that fails.
  explicit OwnedWindowClass(const WNDCLASSEXW& description);

  // Creates a window of this class for owner; throws SystemError naming what the window is for
  // when the system refuses it.
  HWND Create(void* owner, const char* what, const wchar_t* title, DWORD style, int width,
              int height, HWND parent) const;

 private:
  const wchar_t* name_;
};

// The object a window was created for, as its window procedure sees it: stored at WM_NCCREATE;
// null for the messages before that one and after DestroyOwnedWindow.
template <class Owner>
Owner* OwnerOf(HWND window, UINT message, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  return reinterpret_cast<Owner*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// Destroys the window; the messages its destruction sends no longer reach its owner, which may be
// half gone.
void DestroyOwnedWindow(HWND window);
