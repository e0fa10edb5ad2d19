// Libraries a window system loads by soname only when it is tried, so that a program running on
// the other window system maps none of them: what the X11 and Wayland backends share of it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace platform {

// How the libraries' own calls are bound: all at once (a library that lacks what it needs fails
// at its opening), or lazily, as the loader binds a library linked.
enum class TBinding { Now, Lazy };

// Opens each of Sonames into Handles (local to the program: nothing of theirs is seen by other
// libraries): nullopt once all are open, else why System cannot be used, in plain words
// ("X11 needs libXft.so.2, which is not installed (install the package libxft2)"), with none of
// them left open.
std::optional<std::string> OpenLibraries(std::string_view System,
                                         std::span<const char* const> Sonames,
                                         std::span<void*> Handles, TBinding Binding);

// Whether Why, a window system's reason not to be used, is one of a library, as OpenLibraries and
// FindFunction say it: the user is then in a session of that system, and lacks a package.
bool IsMissingLibrary(std::string_view Why);

// Closes what OpenLibraries opened, the last first.
void CloseLibraries(std::span<void*> Handles) noexcept;

// Name's address in Handle, the library Soname, or null with the first such miss said in Missing.
// Where DefaultFirst, a definition the process already has comes first, as it would for a
// function linked (a library preloaded to stand in for some of them is the one called).
void* FindFunction(std::string_view System, void* Handle, const char* Soname, const char* Name,
                   bool DefaultFirst, std::string& Missing);

// Opens Sonames into Handles and fills every function pointer that ForEach visits: ForEach(Visit)
// calls Visit(library index, name, member) for each function of a table. nullopt once all are in,
// else why System cannot be used, with none of the libraries left open. The visitor is made once
// for each function's type, so all it does is store what FindFunction found.
template <class F>
std::optional<std::string> LoadFunctions(std::string_view System,
                                         std::span<const char* const> Sonames,
                                         std::span<void*> Handles, TBinding Binding,
                                         bool DefaultFirst, F&& ForEach) {
  if (auto why = OpenLibraries(System, Sonames, Handles, Binding)) return why;
  std::string missing;
  ForEach([&](auto Library, const char* Name, auto& Function) {
    Function = reinterpret_cast<std::remove_reference_t<decltype(Function)>>(
        FindFunction(System, Handles[Library], Sonames[Library], Name, DefaultFirst, missing));
  });
  if (missing.empty()) return std::nullopt;
  CloseLibraries(Handles);
  return missing;
}

}  // namespace platform

// A table's check that every function of its list is a call through the table, as the
// preprocessor expands the name (a "(" first): one without its #define would be a call to a
// library the program does not link. Used as LIST(MIDLINE_ROUTED_THROUGH_TABLE).
#define MIDLINE_TABLE_TEXT(...) #__VA_ARGS__
#define MIDLINE_TABLE_EXPANDED(Name) MIDLINE_TABLE_TEXT(Name)
#define MIDLINE_ROUTED_THROUGH_TABLE(Library, Name)     \
  static_assert(MIDLINE_TABLE_EXPANDED(Name)[0] == '(', \
                #Name " is not a call through the table: #define it in Libraries.h");
