// What the tool asks of the system it runs on beyond its files: whether its
// console window is its own, and, on Windows, whether the system is Wine.
#pragma once

namespace torvane {

// Whether the tool runs in a console window of its own, which closes the
// moment the tool ends: Windows opens one for a console program started
// outside any console, as by a double-click in the file manager. Only where
// standard input is that console, so that a key press can be waited for;
// never elsewhere, and never under Wine, whose console is the terminal it was
// started from.
bool hasConsoleWindowOfItsOwn();

// Reads standard input up to the end of a line (the Enter key) or its end.
void waitForEnter();

#ifdef _WIN32
// Wine, which runs Windows programs on other systems, and lacks some of
// Windows' file system features.
bool runsUnderWine();
#endif

}  // namespace torvane
