// SPDX-License-Identifier: MIT
// The screen density and its changes: Xft.dpi in the root window's resource database (what xrdb
// and KDE write) and Xft/DPI of the XSETTINGS manager (GNOME's and Xfce's settings daemons),
// which wins where it gives one, as toolkits take it. Both are followed while the program runs.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/Form.h"
#include "ui/WindowEvents.h"
#include "ui/linux/CursorEnvironment.h"
#include "ui/x11/X11.h"

namespace x11 {
namespace {

// Densities outside this are no screen's: taken as unset.
constexpr double kLeastDpi = 24, kMostDpi = 2400;

// Xft.dpi in a resource database's text; 0 when unset or unreadable.
int ResourceDpi(const char* Resources) {
  if (!Resources) return 0;
  XrmInitialize();
  XrmDatabase db = XrmGetStringDatabase(Resources);
  int dpi = 0;
  char* type = nullptr;
  XrmValue value{};
  if (db && XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
    char* end = nullptr;
    const double d = std::strtod(value.addr, &end);
    if (end != value.addr && d >= kLeastDpi && d <= kMostDpi)
      dpi = static_cast<int>(std::lround(d));
  }
  if (db) XrmDestroyDatabase(db);
  return dpi;
}

// A whole property of Type as bytes; empty when missing, of another type or unreadable.
std::vector<unsigned char> ReadProperty(::Window Id, Atom Property, Atom Type) {
  TConnection& x = Connection();
  std::vector<unsigned char> bytes;
  long offset = 0;
  // In pieces, as a database may be long; at most 1 MiB, which no real one reaches.
  for (int piece = 0; piece < 16; ++piece) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x.Dpy, Id, Property, offset, 16384, False, Type, &actual, &format,
                           &count, &after, &data) != Success) {
      if (data) XFree(data);
      return {};
    }
    // Of another type the server hands over no bytes, only the length: nothing to read.
    const bool ok = actual == Type && format == 8;
    if (ok) bytes.insert(bytes.end(), data, data + count);
    if (data) XFree(data);
    if (!ok) return {};
    if (after == 0) break;
    offset += static_cast<long>(count / 4);
  }
  return bytes;
}

std::uint32_t Card32(const unsigned char* P, bool BigEndian) {
  return BigEndian ? std::uint32_t{P[0]} << 24 | std::uint32_t{P[1]} << 16 |
                         std::uint32_t{P[2]} << 8 | P[3]
                   : std::uint32_t{P[3]} << 24 | std::uint32_t{P[2]} << 16 |
                         std::uint32_t{P[1]} << 8 | P[0];
}

}  // namespace

TXSettings ReadXSettings(const unsigned char* Data, std::size_t Size) {
  // The manager's settings: byte order, 3 unused, serial, count; then each setting: type, 1
  // unused, name length (16 bits), name padded to 4, serial, and its value: an integer (4
  // bytes), a string (length, bytes padded to 4) or a colour (8 bytes). Any client may write the
  // property: every length is checked against what is left.
  TXSettings out;
  if (Size < 12 || Data[0] > 1) return out;
  const bool big = Data[0] == 1;
  const std::uint32_t settings = Card32(Data + 8, big);
  std::size_t at = 12;
  auto pad4 = [](std::size_t N) { return (N + 3) & ~std::size_t{3}; };
  for (std::uint32_t i = 0; i < settings; ++i) {
    if (Size - at < 4) return out;
    const unsigned type = Data[at];
    const std::size_t nameLength = big ? std::size_t{Data[at + 2]} << 8 | Data[at + 3]
                                       : std::size_t{Data[at + 3]} << 8 | Data[at + 2];
    at += 4;
    if (Size - at < pad4(nameLength) + 4) return out;
    const std::string_view name(reinterpret_cast<const char*>(Data + at), nameLength);
    at += pad4(nameLength) + 4;
    std::size_t value = 0;
    if (type == 0) {
      value = 4;
    } else if (type == 1) {
      if (Size - at < 4) return out;
      value = 4 + pad4(Card32(Data + at, big));
    } else if (type == 2) {
      value = 8;
    } else {
      return out;
    }
    if (Size - at < value) return out;
    if (type == 0) {
      const auto number = static_cast<std::int32_t>(Card32(Data + at, big));
      if (name == "Xft/DPI") {
        // In 1024ths of a dot per inch; -1 (or anything out of range) is unset.
        const double d = number / 1024.0;
        out.Dpi = d >= kLeastDpi && d <= kMostDpi ? static_cast<int>(std::lround(d)) : 0;
      } else if (name == "Gtk/CursorThemeSize") {
        out.CursorSize = std::max(0, number);
      }
    } else if (type == 1) {
      // Text with a zero byte in it is nobody's theme name: unset.
      std::string text(reinterpret_cast<const char*>(Data + at + 4), Card32(Data + at, big));
      if (text.find('\0') != std::string::npos) text.clear();
      if (name == "Net/ThemeName") out.ThemeName = std::move(text);
      if (name == "Gtk/CursorThemeName") out.CursorTheme = std::move(text);
    }
    at += value;
  }
  return out;
}

namespace {

void ReadSettings(TConnection& x) {
  const std::vector<unsigned char> settings =
      ReadProperty(x.Settings, x.Atoms._XSETTINGS_SETTINGS, x.Atoms._XSETTINGS_SETTINGS);
  x.SettingsRead = ReadXSettings(settings.data(), settings.size());
  x.SettingsDpi = x.SettingsRead.Dpi;
}

// The settings manager's window, watched for its settings and for its going; what it says.
void FindSettingsManager(TConnection& x) {
  x.Settings = None;
  x.SettingsDpi = 0;
  x.SettingsRead = {};
  // Held still while the owner is found and watched, so that it cannot go in between unseen.
  XGrabServer(x.Dpy);
  x.Settings = XGetSelectionOwner(x.Dpy, x.Atoms._XSETTINGS_S);
  if (x.Settings != None) XSelectInput(x.Dpy, x.Settings, PropertyChangeMask | StructureNotifyMask);
  XUngrabServer(x.Dpy);
  if (x.Settings == None) return;
  ReadSettings(x);
}

int Effective(const TConnection& x) {
  if (x.SettingsDpi > 0) return x.SettingsDpi;
  if (x.ResourceDpi > 0) return x.ResourceDpi;
  return 96;
}

// The desktop's settings as the manager and the environment give them.
TDesktopSettings DesktopOf(const TConnection& x) {
  TDesktopSettings s = x.Desktop;
  s.ThemeName = x.SettingsRead.ThemeName;
  s.CursorTheme = x.SettingsRead.CursorTheme;
  s.CursorSize = x.SettingsRead.CursorSize;
  return s;
}

// The core is told what changed of the desktop's settings; every form is laid out anew for the
// new density, a box keeping its size until it goes.
void Follow(TConnection& x) {
  if (TDesktopSettings s = DesktopOf(x); s != x.Desktop) {
    x.Desktop = std::move(s);
    events::DesktopSettingsChanged(x.Desktop);
    ApplyCursor(x);
  }
  const int dpi = Effective(x);
  if (dpi == x.PixelsPerInch) return;
  x.PixelsPerInch = dpi;
  std::vector<::Window> forms;  // ids: a failure shown may make and destroy windows
  for (const auto& [id, w] : x.Windows)
    if (w->Kind == TWindow::Form && !w->Gone) forms.push_back(id);
  for (::Window id : forms)
    if (auto it = x.Windows.find(id); it != x.Windows.end())
      events::DensityChanged(*it->second->CoreForm, dpi);
}

}  // namespace

void StartDensity(TConnection& x) {
  // The root tells of a new resource database and of a new settings manager.
  XSelectInput(x.Dpy, x.Root, PropertyChangeMask | StructureNotifyMask);
  x.ResourceDpi = ResourceDpi(XResourceManagerString(x.Dpy));
  FindSettingsManager(x);
  x.PixelsPerInch = Effective(x);
  linuxui::TakeCursorEnvironment(x.Desktop);
  x.Desktop = DesktopOf(x);
  events::DesktopSettingsChanged(x.Desktop);
}

bool DensityEvent(const XEvent& E) {
  TConnection& x = Connection();
  const ::Window window = E.xany.window;
  if (window == x.Root) {
    if (E.type == PropertyNotify && E.xproperty.atom == XA_RESOURCE_MANAGER) {
      std::vector<unsigned char> text = ReadProperty(x.Root, XA_RESOURCE_MANAGER, XA_STRING);
      text.push_back('\0');
      x.ResourceDpi = ResourceDpi(reinterpret_cast<const char*>(text.data()));
      Follow(x);
    } else if (E.type == ClientMessage && E.xclient.message_type == x.Atoms.MANAGER &&
               E.xclient.format == 32 &&
               static_cast<Atom>(E.xclient.data.l[1]) == x.Atoms._XSETTINGS_S) {
      FindSettingsManager(x);
      Follow(x);
    }
    return true;
  }
  if (window == None || window != x.Settings) return false;
  if (E.type == DestroyNotify) {
    // Requests that named it before this was read fail at the server: not a fault.
    ForgetForeign(x.Settings);
    FindSettingsManager(x);
    Follow(x);
  } else if (E.type == PropertyNotify && E.xproperty.atom == x.Atoms._XSETTINGS_SETTINGS) {
    ReadSettings(x);
    Follow(x);
  }
  return true;
}

}  // namespace x11
