#pragma once

#include "platform/Forms.h"
#include "platform/win32/Win32.h"

// The class of the forms' windows, by which `Quenvar.exe --stop` and its like find the main
// windows of the running copies.
inline constexpr wchar_t kFormWindowClass[] = L"QuenvarForm";

// The form's native window once it is built, or null; the message loop routes dialog keys to it
// and error boxes are owned by it.
HWND NativeWindowOf(const TForm* form);
// The font the form's controls are drawn in, or null; the settings dialog takes it too.
HFONT NativeFontOf(const TForm* form);
