// The program's entry: start the platform, build the main window, run until it closes.
#include <exception>

#include "platform/Application.h"
#include "ui/Main.h"

int main() {
  try {
    Application().Initialize();
  } catch (const std::exception& error) {
    Application().ShowFatalError(error);
    return 1;
  }
  Application().CreateForm(frmMain);
  Application().Run();
  return 0;
}
