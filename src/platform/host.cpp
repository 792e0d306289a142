#include "platform/host.h"

#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#endif

namespace torvane {

#ifdef _WIN32

bool runsUnderWine() {
  HMODULE system = GetModuleHandleW(L"ntdll.dll");
  return system != nullptr && GetProcAddress(system, "wine_get_version") != nullptr;
}

bool hasConsoleWindowOfItsOwn() {
  // In a console someone opened, the process that opened it (a command
  // prompt, say) is attached to it too.
  DWORD processes[2];
  DWORD mode = 0;
  return GetConsoleProcessList(processes, 2) == 1 &&
         GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0 && !runsUnderWine();
}

#else

bool hasConsoleWindowOfItsOwn() { return false; }

#endif

void waitForEnter() {
  for (int c = std::getchar(); c != EOF && c != '\n';) c = std::getchar();
}

}  // namespace torvane
