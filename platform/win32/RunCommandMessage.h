#pragma once

#include "platform/win32/Win32.h"

// How `Quenvar.exe --start`, `--stop` and `--toggle` reach the copies already running on this
// desktop: a message registered under one name, sent to each main window, which answers whether
// it took the command. SendToRunningCopies (platform/RunControl.h) is the sending side.

// True for that message; its wParam carries the command.
bool IsRunCommandMessage(UINT message);

// The main window's answer: runs the command the wParam names as the window's buttons would, and
// says to the sender whether it did, or that it refused (a start while a box is open).
LRESULT AnswerRunCommand(WPARAM code);
