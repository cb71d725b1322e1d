#pragma once

#include <QKeyEvent>

#include "platform/Application.h"

// The key-down as the shortcut hook sees it: the Windows virtual-key code of a function key, 0 for
// any other.
TWMKey ToWMKey(const QKeyEvent& event);
