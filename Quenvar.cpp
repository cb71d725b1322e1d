// The program's entry: start the platform, build the main window, run until it closes.
#include <exception>

#include "platform/Application.h"
#include "ui/Main.h"

int main() {
  // A failure anywhere before the loop ends, the window's creation included, is shown, never lost.
  try {
    Application().Initialize();
    Application().CreateForm(frmMain);
    Application().Run();
  } catch (const std::exception& error) {
    Application().ShowFatalError(error);
    return 1;
  }
  return 0;
}
