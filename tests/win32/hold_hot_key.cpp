// Holds Shift+Esc as a hot key, as another program on the desktop might, for the end-to-end tests
// under wine. Prints "held" once the key is registered, then keeps it until it is ended.
#include <windows.h>

#include <cstdio>

int main() {
  if (!RegisterHotKey(nullptr, 1, MOD_SHIFT | MOD_NOREPEAT, VK_ESCAPE)) {
    std::fprintf(stderr, "win32-hold-hot-key: cannot register Shift+Esc (error %lu)\n",
                 GetLastError());
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
  }
  return 0;
}
