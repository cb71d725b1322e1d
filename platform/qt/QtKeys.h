#pragma once

#include <QKeyEvent>

#include "platform/Application.h"

// The key-down as the shortcut hook sees it, with the Windows virtual-key code of the key.
TWMKey ToWMKey(const QKeyEvent& event);
