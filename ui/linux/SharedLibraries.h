// Libraries a window system loads by soname only when it is tried, so that a program running on
// the other window system maps none of them: what the X11 and Wayland backends share of it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// How the libraries' own calls are bound: all at once (a library that lacks what it needs fails
// at its opening), or lazily, as the loader binds a library linked.
enum class TBinding { Now, Lazy };

// Opens each of Sonames into Handles (local to the program: nothing of theirs is seen by other
// libraries): nullopt once all are open, else why System cannot be used, in plain words
// ("X11 needs libXft.so.2, which is not installed"), with none of them left open.
std::optional<std::string> OpenLibraries(std::string_view System,
                                         std::span<const char* const> Sonames,
                                         std::span<void*> Handles, TBinding Binding);

// Closes what OpenLibraries opened, the last first.
void CloseLibraries(std::span<void*> Handles) noexcept;

// Name's address in Handle, the library Soname, or null with the first such miss said in Missing.
// Where DefaultFirst, a definition the process already has comes first, as it would for a
// function linked (a library preloaded to stand in for some of them is the one called).
void* FindFunction(std::string_view System, void* Handle, const char* Soname, const char* Name,
                   bool DefaultFirst, std::string& Missing);

}  // namespace platform
