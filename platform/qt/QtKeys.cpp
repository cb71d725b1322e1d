#include "platform/qt/QtKeys.h"

#include <cstdint>

namespace {

// The shortcut hook reads the function keys alone; every other key reports no code.
std::uint16_t VirtualKeyOf(int key) {
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) {
    return static_cast<std::uint16_t>(vkF1 + (key - Qt::Key_F1));
  }
  return 0;
}

}  // namespace

TWMKey ToWMKey(const QKeyEvent& event) { return {.CharCode = VirtualKeyOf(event.key())}; }
