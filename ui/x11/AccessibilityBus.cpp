// SPDX-License-Identifier: MIT
// Where an X desktop's accessibility bus launcher says the bus is: the root window's AT_SPI_BUS,
// a STRING it writes when it starts.
#include <string>

#include "ui/x11/X11.h"

namespace x11 {

// Longer than any address a launcher writes (a socket path and a guid); a longer property is
// taken as none, rather than as the start of one.
constexpr long kLongestAddress = 4096;

std::string PublishedAccessibilityBus() {
  TConnection& x = Connection();
  char name[] = "AT_SPI_BUS";
  char* names[] = {name};
  Atom property = None;
  // Only if it exists: a server where no launcher ever ran gets no atom made by asking.
  if (!XInternAtoms(x.Dpy, names, 1, True, &property) || property == None) return {};
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string address;
  if (XGetWindowProperty(x.Dpy, x.Root, property, 0, kLongestAddress / 4, False, XA_STRING, &type,
                         &format, &count, &after, &data) == Success &&
      type == XA_STRING && format == 8 && after == 0 && data)
    address.assign(reinterpret_cast<const char*>(data), count);
  if (data) XFree(data);
  // Any client may write the property: what follows a NUL is no part of an address.
  address.resize(address.find('\0') == std::string::npos ? address.size() : address.find('\0'));
  return address;
}

}  // namespace x11
