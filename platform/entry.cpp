// The program's entry: make the executable's folder the working directory, then run the game.
#include <unistd.h>

#include <exception>

#include "platform.h"

int ProgramEntry();

int main() {
  std::string folder = ExecutableFolder();
  if (chdir(folder.c_str()) != 0) {
    // Stay where we are; the settings file then lives in the current folder.
  }
  PlatformSetMode(PlatformMode::Real);
  CatchLeaveSignals();
  try {
    ProgramEntry();
  } catch (const std::exception& e) {
    // An error nobody caught: its text on the error stream, and exit code -1.
    RuntimeError(e.what());
  } catch (...) {
    RuntimeError("Unhandled exception");
  }
  return 0;
}
