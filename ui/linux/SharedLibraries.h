// SPDX-License-Identifier: MIT
// Libraries the program loads by soname only when it needs them, so that a program that never
// needs one maps none of it: a window system's when it is tried, the D-Bus library when the
// accessibility bridge starts, libunistring at the first title beyond ASCII. One way to open
// them, find their functions and say what is missing.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace linuxui {

// How a library's own calls are bound (see TLibraryList).
enum class TBinding { Now, Lazy };

// What a window system (or a part of the program) loads, and how. The libraries' own calls are
// bound all at once where Binding is Now (a library that lacks what it needs fails at its
// opening), else lazily, as the loader binds a library linked. Where DefaultFirst, a definition
// the process already has comes before the library's, as it would for a function linked; the
// one list that sets it says why.
struct TLibraryList {
  std::string_view System;  // for the reasons: "X11 needs ..."
  std::span<const char* const> Sonames;
  TBinding Binding = TBinding::Now;
  bool DefaultFirst = false;
};

// Opens each of List's sonames into Handles (local to the program: nothing of theirs is seen by
// other libraries): nullopt once all are open, else why the system cannot be used, in plain words
// ("X11 needs libXft.so.2, which is not installed (install the package libxft2)"), with none of
// them left open.
std::optional<std::string> OpenLibraries(const TLibraryList& List, std::span<void*> Handles);

// Whether Why, a window system's reason not to be used, is one of a library, as OpenLibraries and
// LoadFunctions say it: the user is then in a session of that system, and lacks a package.
bool IsMissingLibrary(std::string_view Why);

// Closes what OpenLibraries opened, the last first.
void CloseLibraries(std::span<void*> Handles) noexcept;

// Finds a table's functions in the libraries OpenLibraries opened, for LoadFunctions.
class TFinder {
 public:
  TFinder(const TLibraryList& List, std::span<void*> Handles) : FList(List), FHandles(Handles) {}

  // Name's address in the library of that index, or null, the first such miss kept.
  void* operator()(std::size_t Library, const char* Name);

  // nullopt when every function was found, else why the system cannot be used, with the
  // libraries closed.
  std::optional<std::string> Finish();

 private:
  const TLibraryList& FList;
  std::span<void*> FHandles;
  std::string FMissing;
};

// Opens List's libraries into Handles and fills every function pointer of Table, a struct of
// MIDLINE_FUNCTION_TABLE: nullopt once all are in, else why the system cannot be used, with none
// of the libraries left open and Table empty.
template <class TTable>
std::optional<std::string> LoadFunctions(const TLibraryList& List, std::span<void*> Handles,
                                         TTable& Table) {
  if (auto why = OpenLibraries(List, Handles)) return why;
  TFinder find(List, Handles);
  Table.FindEach(find);
  std::optional<std::string> why = find.Finish();
  if (why) Table = {};
  return why;
}

// A window system's libraries, loaded when it is tried and unloaded again when it is left out, so
// that a program running on another maps none of them: the handles of N libraries and whether
// they are in, zero-initialised.
template <std::size_t N>
class TLibrarySet {
 public:
  // Fills Table with every function of its list from List's N libraries: nullopt once they are
  // in (at once when they already are), else why the system cannot be used, with Table empty and
  // nothing left loaded.
  template <class TTable>
  std::optional<std::string> Load(const TLibraryList& List, TTable& Table) {
    if (FLoaded) return std::nullopt;
    std::optional<std::string> why = LoadFunctions(List, FHandles, Table);
    FLoaded = !why;
    return why;
  }

  // Empties Table and closes the libraries. Nothing of theirs may be in use.
  template <class TTable>
  void Unload(TTable& Table) noexcept {
    FLoaded = false;
    Table = {};
    CloseLibraries(FHandles);
  }

 private:
  void* FHandles[N] = {};
  bool FLoaded = false;
};

}  // namespace linuxui

// The members of a table of functions loaded at need, from its one list: LIST(X) calls
// X(library index, name) for each. Each member is named as the function and typed by decltype,
// which names the type without referring to the symbol, so nothing links against the library
// (a variable of the library, such as a constant, is typed as a pointer to it the same way).
// FindEach(Find) sets each member to Find(library index, name), an address or null: one call
// for each function, whatever its type. Used inside the table's struct, before any #define makes
// the names calls through it.
#define MIDLINE_TABLE_MEMBER(Library, Name) decltype(&::Name) Name = nullptr;
#define MIDLINE_TABLE_FIND(Library, Name) \
  Name = reinterpret_cast<decltype(Name)>(Find(Library, #Name));
#define MIDLINE_FUNCTION_TABLE(LIST) \
  LIST(MIDLINE_TABLE_MEMBER)         \
  template <class F>                 \
  void FindEach(F&& Find) {          \
    LIST(MIDLINE_TABLE_FIND)         \
  }

// A table's check that every function of its list is a call through the table, as the
// preprocessor expands the name (a "(" first): one without its #define would be a call to a
// library the program does not link. Used as LIST(MIDLINE_ROUTED_THROUGH_TABLE).
#define MIDLINE_TABLE_TEXT(...) #__VA_ARGS__
#define MIDLINE_TABLE_EXPANDED(Name) MIDLINE_TABLE_TEXT(Name)
#define MIDLINE_ROUTED_THROUGH_TABLE(Library, Name)     \
  static_assert(MIDLINE_TABLE_EXPANDED(Name)[0] == '(', \
                #Name " is not a call through the table: #define it in Libraries.h");
