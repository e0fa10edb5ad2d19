// The file the running program was started from, as the Linux backends name it.
#pragma once

#include <string>

// The path the program was started by (execve's file name, unresolved: a symbolic link's own
// name), whatever happened to the file since.
std::string StartedProgramFile();
