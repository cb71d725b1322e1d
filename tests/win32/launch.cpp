// Starts a program with a given show mode, as a shortcut or another program's CreateProcess would,
// and returns its exit code. With --no-console, as Explorer starts it: no console to attach to and
// no standard handles.
// Usage: win32-launch [--no-console] SHOW-COMMAND PROGRAM [ARGUMENT...]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

int wmain(int argc, wchar_t** argv) {
  const bool noConsole = argc > 1 && std::wstring_view(argv[1]) == L"--no-console";
  if (noConsole) {
    --argc;
    ++argv;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: win32-launch [--no-console] SHOW-COMMAND PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(std::wcstol(argv[1], nullptr, 10));
  // The arguments need no quotes in the tests.
  std::wstring commandLine = argv[2];
  for (int index = 3; index < argc; ++index) commandLine += std::wstring(L" ") + argv[index];
  DWORD flags = 0;
  if (noConsole) {
    FreeConsole();
    startup.dwFlags |= STARTF_USESTDHANDLES;  // all three null
    flags = DETACHED_PROCESS;
  }
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(argv[2], commandLine.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr,
                      &startup, &process)) {
    std::fprintf(stderr, "win32-launch: cannot start the program (error %lu)\n", GetLastError());
    return 1;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exitCode = 1;
  GetExitCodeProcess(process.hProcess, &exitCode);
  return static_cast<int>(exitCode);
}
