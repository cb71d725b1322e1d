#pragma once

#include "platform/Controls.h"
#include "platform/win32/Win32.h"

// Positions and sizes are designed for a 12 px font; a window built with another text height
// scales them by the ratio.
struct DesignScale {
  int TextHeight = 12;
  int DesignTextHeight = 12;
  int Apply(int length) const { return MulDiv(length, TextHeight, DesignTextHeight); }
};

// Builds the native child window of a control (button, edit or label) with the given id and font,
// and attaches it to the control as its peer.
HWND CreateControlWindow(TControl& control, HWND parent, int id, HFONT font,
                         const DesignScale& scale);
