// SPDX-License-Identifier: MIT
// The layer's failure classes; every one carries a message meant for a person.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& Message) : std::runtime_error(Message) {}
  std::string Message() const { return what(); }
};

// An operation that the object's current state does not allow.
class EInvalidOperation : public Exception {
  using Exception::Exception;
};

// The window system refused a resource (a window, a device context, a font).
class EOutOfResources : public Exception {
  using Exception::Exception;
};

// A stored layout that cannot be read.
class EReadError : public Exception {
  using Exception::Exception;
};

// A module resource that is not there.
class EResNotFound : public Exception {
  using Exception::Exception;
};

// The window system took the main window away: the program cannot go on. It ends with exit
// code 1 after one line on stderr, with no box, which would have no window to belong to.
class EWindowLost : public Exception {
  using Exception::Exception;
};

// No font can be opened at start-up: nothing the program draws itself, an error box included,
// could show. It ends with exit code 1 after one line on stderr, with no box.
class ENoFont : public EOutOfResources {
  using EOutOfResources::EOutOfResources;
};

// What a failure says to a person: its message, or for a failed allocation the memory that ran
// out, which std::bad_alloc's own words do not say.
const char* Described(const std::exception& E) noexcept;

// Keeps memory back for telling a failed allocation (see RunProgram), again once it was let go;
// false where it cannot be had.
bool KeepMemoryReserve() noexcept;
