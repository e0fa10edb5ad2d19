// SPDX-License-Identifier: MIT
// The accessible objects: the Accessible, Application, Component and Action interfaces over the
// core's application, forms and controls, and the events that follow their focus.
#include "ui/atspi/Objects.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Form.h"
#include "ui/Text.h"
#include "ui/WindowEvents.h"
#include "ui/WindowSystem.h"
#include "ui/atspi/Keys.h"

namespace atspi {
namespace {

// Paths of forms and controls are this prefix, a slash and decimal numbers, such as
// /org/a11y/atspi/accessible/3 or /org/a11y/atspi/accessible/3_1. PathOf writes them and Resolve
// reads them, so the two must change together.
constexpr std::string_view kPrefix = "/org/a11y/atspi/accessible";
// Stands for "no object": PathOf gives it for a node that is not in the tree, and the event code
// compares against it before it sends anything.
constexpr const char* kNullPath = "/org/a11y/atspi/null";

// The protocol's numbers for the roles and states used here.
enum TRole : std::uint32_t {
  kRoleAlert = 2,
  kRoleFrame = 23,
  kRoleLabel = 29,
  kRolePushButton = 43,
  kRoleApplication = 75,
};
// Bit positions, not masks: StatesOf shifts a one by them.
enum TState : unsigned {
  kActive = 1,
  kEnabled = 8,
  kFocusable = 11,
  kFocused = 12,
  kModal = 16,
  kResizable = 21,
  kSensitive = 24,
  kShowing = 25,
  kVisible = 30,
};
enum TCoords : std::uint32_t { kScreen = 0, kWindow = 1, kParent = 2 };
// Component layers.
constexpr std::uint32_t kLayerWidget = 3, kLayerWindow = 7;

// The values index kInterfaceNames, kFinders and FVtables, so all of them keep this order. kCache
// stays last: the loops run from kAccessible to kText, and the cache is published apart, on a path
// of its own.
enum TInterface { kAccessible, kApplication, kComponent, kAction, kText, kCache };
constexpr const char* kInterfaceNames[] = {
    "org.a11y.atspi.Accessible", "org.a11y.atspi.Application", "org.a11y.atspi.Component",
    "org.a11y.atspi.Action",     "org.a11y.atspi.Text",        "org.a11y.atspi.Cache"};
constexpr const char* kCachePath = "/org/a11y/atspi/cache";

using TNode = TObjects::TNode;

// Publish hands this same pointer to the filter and to every table it registers, so each handler
// finds its state here. It must stay valid until Released has dropped the slots.
TObjects& ObjectsOf(void* Userdata) {
  return *static_cast<TObjects*>(Userdata);
}

// A control that is not a button gives null here and is treated as a label by the role, state and
// interface code.
TButton* AsButton(const TNode& N) {
  return N.Control ? dynamic_cast<TButton*>(N.Control) : nullptr;
}

// The empty node is the application, the root of the tree. Resolve returns the same empty node for
// a path it does not know, so only its Found flag tells the two apart.
bool IsApplication(const TNode& N) {
  return !N.Form && !N.Control;
}

// A form not owned by the application is one of the layer's own boxes.
bool IsBox(const TForm& Form) {
  return Form.Owner() != Application;
}

// Both Find and GetInterfaces ask this, so what an object lists and what it answers to cannot
// differ.
bool Has(const TNode& N, TInterface I) {
  switch (I) {
    case kAccessible:
      return true;
    case kApplication:
      return IsApplication(N);
    case kComponent:
      return !IsApplication(N);
    case kAction:
      return AsButton(N) != nullptr;
    case kText:
      return N.Control && !AsButton(N);  // a label: the error box's message
    case kCache:
      return false;
  }
  return false;
}

// The order of the tests matters: the application has no form to look at, so it must be ruled out
// before N.Form is read.
std::uint32_t RoleOf(const TNode& N) {
  if (IsApplication(N)) return kRoleApplication;
  if (!N.Control) return IsBox(*N.Form) ? kRoleAlert : kRoleFrame;
  return AsButton(N) ? kRolePushButton : kRoleLabel;
}

const char* RoleName(std::uint32_t Role) {
  switch (Role) {
    case kRoleAlert:
      return "alert";
    case kRoleFrame:
      return "frame";
    case kRolePushButton:
      return "push button";
    case kRoleApplication:
      return "application";
    default:
      return "label";
  }
}

// Text as the bus takes it: decoded as the window system shows it, each noncharacter (U+FDD0 to
// U+FDEF, and the last two code points of every plane), which sd-bus refuses in a string though
// UTF-8 holds it, as U+FFFD.
std::string BusText(std::string_view Text) {
  std::string out;
  out.reserve(Text.size());
  // The loop has no step of its own: NextCodePoint moves i past what it decoded.
  for (std::size_t i = 0; i < Text.size();) {
    const char32_t c = NextCodePoint(Text, i);
    // The mask drops the lowest bit and the plane number, so one comparison covers the last two
    // code points of each plane: 0x1FFFE and 0x1FFFF both give 0xFFFE.
    const bool noncharacter = (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
    AppendUtf8(out, noncharacter ? 0xFFFD : c);
  }
  return out;
}

std::string NameOf(const TNode& N) {
  if (IsApplication(N)) return Application ? BusText(Application->Title) : std::string();
  return BusText(N.Control ? N.Control->Caption : N.Form->Caption);
}

// Both are asked for, so a form that counts as active while hidden is not reported as active or
// focused.
bool FormActive(const TForm& Form) {
  return Form.Active() && Form.Visible();
}

// A form has an ActiveControl even while another window has the keyboard, so that alone is not
// focus. Testing N.Control first also keeps the application node, which has no form, from being
// read through.
bool Focused(const TNode& N) {
  return N.Control && FormActive(*N.Form) && N.Form->ActiveControl == N.Control;
}

// Two 32-bit words of state bits.
std::pair<std::uint32_t, std::uint32_t> StatesOf(const TNode& N) {
  std::uint64_t bits = 0;
  // The one is widened to 64 bits before the shift, so a state numbered 32 or more would land in
  // the second word.
  auto set = [&bits](unsigned S) { bits |= std::uint64_t{1} << S; };
  if (!IsApplication(N)) {
    const TForm& form = *N.Form;
    set(kEnabled);
    // A form node is sensitive at any time, a control only while its form takes input. DoAction
    // and GrabFocus use the same test, so the state agrees with what they answer.
    if (!N.Control || events::TakesInput(form)) set(kSensitive);
    if (form.Visible()) {
      set(kVisible);
      set(kShowing);
    }
    if (!N.Control) {
      if (FormActive(form)) set(kActive);
      if (IsBox(form)) {
        set(kModal);
      } else {
        set(kResizable);
      }
    } else if (AsButton(N)) {
      set(kFocusable);
      if (Focused(N)) set(kFocused);
    }
  }
  // The first word holds states 0 to 31, the second 32 to 63. A visible, active frame sets 1, 8,
  // 21, 24, 25 and 30, which gives 0x43200102 and 0.
  return {static_cast<std::uint32_t>(bits), static_cast<std::uint32_t>(bits >> 32)};
}

// Extents are worked out in 64 bits and cut to the range of int here, so an extreme position
// sticks at the limit instead of wrapping to the other side.
int ClampToInt(std::int64_t V) {
  return static_cast<int>(std::clamp<std::int64_t>(V, INT_MIN, INT_MAX));
}

// Where the node's form's client area is told to be, and in what units. Where the window
// system keeps the screen to itself (Wayland) it is at the origin: screen and window
// coordinates are then the same, as clients there report them.
TWindowSystem::TClientPlace PlaceOf(TObjects& O, const TForm& Form) {
  // Scale and Units are raised to at least 1, since ExtentsOf divides by the one and multiplies by
  // the other.
  if (Form.Handle())
    if (std::optional<TWindowSystem::TClientPlace> p = O.System.ClientPlace(*Form.Handle()))
      return {p->Bounds, std::max(1, p->Scale), std::max(1, p->Units)};
  // Reached by a form with no window handle and by one whose place the window system does not
  // tell: its own size, one unit to the pixel.
  return {{0, 0, Form.Width, Form.Height}, 1, 1};
}

// Rounded down, negative values too.
std::int64_t FloorDiv(std::int64_t V, int D) {
  // Plain division rounds towards zero, which would move a negative edge inwards. With V = -3 and
  // D = 2 it gives -1, while this gives -((3 + 2 - 1) / 2) = -2. D must be positive.
  return V >= 0 ? V / D : -((-V + D - 1) / D);
}

TRect ExtentsOf(TObjects& O, const TNode& N, std::uint32_t Coords) {
  if (IsApplication(N)) return {};
  const TWindowSystem::TClientPlace place = PlaceOf(O, *N.Form);
  const TRect& client = place.Bounds;
  // A form answers with its client area, moved to the origin for window coordinates. Any other
  // value of Coords, kParent included, gets the place as the window system tells it.
  if (!N.Control) return Coords == kWindow ? TRect{0, 0, client.Width, client.Height} : client;
  // The control in the form's pixels, in the place's units: every unit it touches.
  const TControl& c = *N.Control;
  // A pixel position p becomes p * u / s. The near edges round down and the far edges round up,
  // which is what the added s - 1 does. With u = 1 and s = 2, a control at 3 of width 4 has left 3
  // / 2 = 1 and right (7 + 1) / 2 = 4, so it is 3 units wide.
  const int s = place.Scale;
  const std::int64_t u = place.Units;
  const std::int64_t left = FloorDiv(c.Left * u, s), top = FloorDiv(c.Top * u, s);
  const std::int64_t right = FloorDiv((std::int64_t{c.Left} + c.Width) * u + s - 1, s);
  const std::int64_t bottom = FloorDiv((std::int64_t{c.Top} + c.Height) * u + s - 1, s);
  // Only screen coordinates add the client area's origin. Window and parent coordinates come out
  // the same for a control, because its parent is the form.
  const std::int64_t x = Coords == kScreen ? client.Left + left : left;
  const std::int64_t y = Coords == kScreen ? client.Top + top : top;
  return {ClampToInt(x), ClampToInt(y), ClampToInt(right - left), ClampToInt(bottom - top)};
}

// ---- replies ------------------------------------------------------------------------------------

int AppendReference(TObjects& O, sd_bus_message* M, const TNode& N) {
  const std::string path = O.PathOf(N);
  return O.Lib.sd_bus_message_append(M, "(so)", O.UniqueName().c_str(), path.c_str());
}

int AppendNull(TObjects& O, sd_bus_message* M) {
  return O.Lib.sd_bus_message_append(M, "(so)", O.UniqueName().c_str(), kNullPath);
}

// The order is that of the form list and of each form's controls. GetChildAtIndex and
// GetIndexInParent both count in it, so an index from one is valid for the other while the tree
// stands still. A control has no children.
std::vector<TNode> ChildrenOf(TObjects& O, const TNode& N) {
  std::vector<TNode> children;
  if (IsApplication(N)) {
    for (const auto& [form, id] : O.Forms()) children.push_back({form, nullptr});
  } else if (!N.Control) {
    for (TControl* c : N.Form->Controls()) children.push_back({N.Form, c});
  }
  return children;
}

// Sends a reply built by Fill, which appends the values.
template <class F>
int Reply(TObjects& O, sd_bus_message* Call, F&& Fill) {
  sd_bus_message* reply = nullptr;
  int r = O.Lib.sd_bus_message_new_method_return(Call, &reply);
  if (r >= 0) r = Fill(reply);
  // With a null bus the message goes out on the bus it was created for. A negative result is
  // handed back to sd-bus, which then answers the caller with an error.
  if (r >= 0) r = O.Lib.sd_bus_send(nullptr, reply, nullptr);
  // Runs on every path: the message is ours to drop whether or not it was sent, and unref takes
  // the null left by a failed creation.
  O.Lib.sd_bus_message_unref(reply);
  return r;
}

int ReplyReferences(TObjects& O, sd_bus_message* Call, const std::vector<TNode>& Nodes) {
  return Reply(O, Call, [&](sd_bus_message* M) {
    // The first failure sticks in r: the remaining nodes are skipped and that error is what the
    // caller gets.
    int r = O.Lib.sd_bus_message_open_container(M, 'a', "(so)");
    for (const TNode& n : Nodes)
      if (r >= 0) r = AppendReference(O, M, n);
    return r >= 0 ? O.Lib.sd_bus_message_close_container(M) : r;
  });
}

// The node a call is addressed to. sd-bus resolved it through Find before, so it exists.
TNode AddressedNode(TObjects& O, sd_bus_message* M) {
  bool found = false;
  return O.Resolve(O.Lib.sd_bus_message_get_path(M), found);
}

TNode AddressedNode(TObjects& O, const char* Path) {
  bool found = false;
  return O.Resolve(Path, found);
}

// ---- Accessible ---------------------------------------------------------------------------------

int GetName(sd_bus*, const char* Path, const char*, const char*, sd_bus_message* R, void* U,
            sd_bus_error*) {
  TObjects& o = ObjectsOf(U);
  // The temporary string lives until the end of the statement, and the append copies its bytes
  // into the message, so nothing is left pointing at it.
  return o.Lib.sd_bus_message_append(R, "s", NameOf(AddressedNode(o, Path)).c_str());
}

int GetEmpty(sd_bus*, const char*, const char*, const char*, sd_bus_message* R, void* U,
             sd_bus_error*) {
  return ObjectsOf(U).Lib.sd_bus_message_append(R, "s", "");
}

int GetAccessibleId(sd_bus*, const char* Path, const char*, const char*, sd_bus_message* R, void* U,
                    sd_bus_error*) {
  TObjects& o = ObjectsOf(U);
  const TNode n = AddressedNode(o, Path);
  const std::string id = IsApplication(n) ? "" : n.Control ? n.Control->Name : n.Form->Name;
  return o.Lib.sd_bus_message_append(R, "s", id.c_str());
}

int GetParent(sd_bus*, const char* Path, const char*, const char*, sd_bus_message* R, void* U,
              sd_bus_error*) {
  TObjects& o = ObjectsOf(U);
  const TNode n = AddressedNode(o, Path);
  // The application's parent is an object of another program, so it is named by the bus name and
  // path held for it, not by a node of this tree.
  if (IsApplication(n)) {
    const auto [name, path] = o.Parent();
    return o.Lib.sd_bus_message_append(R, "(so)", name.c_str(), path.c_str());
  }
  // One step up: a control leads to its form, a form to the empty node, the application.
  return AppendReference(o, R, n.Control ? TNode{n.Form, nullptr} : TNode{});
}

int GetChildCount(sd_bus*, const char* Path, const char*, const char*, sd_bus_message* R, void* U,
                  sd_bus_error*) {
  TObjects& o = ObjectsOf(U);
  return o.Lib.sd_bus_message_append(
      R, "i", static_cast<int>(ChildrenOf(o, AddressedNode(o, Path)).size()));
}

int GetChildAtIndex(sd_bus_message* M, void* U, sd_bus_error*) {
  TObjects& o = ObjectsOf(U);
  int index = -1;
  if (const int r = o.Lib.sd_bus_message_read(M, "i", &index); r < 0) return r;
  const std::vector<TNode> children = ChildrenOf(o, AddressedNode(o, M));
  return Reply(o, M, [&](sd_bus_message* R) {
    // An index outside the children is not an error: it is answered with the null reference.
    if (index < 0 || index >= static_cast<int>(children.size())) return AppendNull(o, R);
    return AppendReference(o, R, children[static_cast<std::size_t>(index)]);
  });
}

int GetChildren(sd_bus_message* M, void* U, sd_bus_error*) {
  TObjects& o = ObjectsOf(U);
  return ReplyReferences(o, M, ChildrenOf(o, AddressedNode(o, M)));
}

int GetIndexInParent(sd_bus_message* M, void* U, sd_bus_error*) {
  TObjects& o = ObjectsOf(U);
  const TNode n = AddressedNode(o, M);
  // The application keeps -1, as its place among its parent's children is not known here.
  int index = -1;
  if (!IsApplication(n)) {
    const std::vector<TNode> siblings = ChildrenOf(o, n.Control ? TNode{n.Form, nullptr} : TNode{});
    for (std::size_t i = 0; i < siblings.size(); ++i)
      if (siblings[i].Form == n.Form && siblings[i].Control == n.Control)
        index = static_cast<int>(i);
  }
  return o.Lib.sd_bus_reply_method_return(M, "i", index);
}

int GetRelationSet(sd_bus_message* M, void* U, sd_bus_error*) {
  // In sd-bus's argument lists an array is its count followed by its elements, so the lone 0 is a
  // complete, empty array. The other empty answers below work the same way.
  return ObjectsOf(U).Lib.sd_bus_reply_method_return(M, "a(ua(so))", 0);
}

int GetRole(sd_bus_message* M, void* U, sd_bus_error*) {
  TObjects& o = ObjectsOf(U);
  return o.Lib.sd_bus_reply_method_return(M, "u", RoleOf(AddressedNode(o, M)));
}

int GetRoleName(sd_bus_message* M, void* U, sd_bus_error*) {
  TObjects& o = ObjectsOf(U);
  return o.Lib.sd_bus_reply_method_return(M, "s", RoleName(RoleOf(AddressedNode(o, M))));
}

int GetState(sd_bus_message* M, void* U, sd_bus_error*) {
  TObjects& o = ObjectsOf(U);
  const auto [low, high] = StatesOf(AddressedNode(o, M));
  // The 2 is the array's count, followed by its two words.
  return o.Lib.sd_bus_reply_method_return(M, "au", 2, low, high);
}

int GetAttributes(sd_bus_message* M, void* U, sd_bus_error*) {
  return ObjectsOf(U).Lib.sd_bus_reply_method_return(M, "a{ss}", 1, "toolkit", "midline");
}

int GetApplication(sd_bus_message* M, void* U, sd_bus_error*) {
  TObjects& o = ObjectsOf(U);
  return Reply(o, M, [&](sd_bus_message* R) { return AppendReference(o, R, TNode{}); });
}

int GetInterfaces(sd_bus_message* M, void* U, sd_bus_error*) {
  TObjects& o = ObjectsOf(U);
  const TNode n = AddressedNode(o, M);
  return Reply(o, M, [&](sd_bus_message* R) {
    int r = o.Lib.sd_bus_message_open_container(R, 'a', "s");
    // Stops at kText: the cache interface belongs to another path and is not listed by any object
    // of the tree.
    for (int i = kAccessible; i <= kText && r >= 0; ++i)
      if (Has(n, static_cast<TInterface>(i)))
        r = o.Lib.sd_bus_message_append(R, "s", kInterfaceNames[i]);
    return r >= 0 ? o.Lib.sd_bus_message_close_container(R) : r;
  });
}

// ---- Application --------------------------------------------------------------------------------

int GetToolkitName(sd_bus*, const char*, const char*, const char*, sd_bus_message* R, void* U,
                   sd_bus_error*) {
  return ObjectsOf(U).Lib.sd_bus_message_append(R, "s", "midline");
}

int GetVersion(sd_bus*, const char*, const char*, const char*, sd_bus_message* R, void* U,
               sd_bus_error*) {
  return ObjectsOf(U).Lib.sd_bus_message_append(R, "s", MIDLINE_VERSION);
}

int GetAtspiVersion(sd_bus*, const char*, const char*, const char*, sd_bus_message* R, void* U,
                    sd_bus_error*) {
  return ObjectsOf(U).Lib.sd_bus_message_append(R, "s", "2.1");
}

int GetId(sd_bus*, const char*, const char*, const char*, sd_bus_message* R, void* U,
          sd_bus_error*) {
  return ObjectsOf(U).Lib.sd_bus_message_append(R, "i", ObjectsOf(U).ApplicationId);
}

// The registry numbers the applications it holds.
int SetId(sd_bus*, const char*, const char*, const char*, sd_bus_message* V, void* U,
          sd_bus_error*) {
  // The value is read straight into ApplicationId, from where GetId answers it. A message that
  // cannot be read returns the negative error to sd-bus.
  return ObjectsOf(U).Lib.sd_bus_message_read(V, "i", &ObjectsOf(U).ApplicationId);
}

// The program's texts are English, whatever the user's locale: it has no translations.
constexpr const char* kLocale = "en";

int GetLocale(sd_bus_message* M, void* U, sd_bus_error*) {
  return ObjectsOf(U).Lib.sd_bus_reply_method_return(M, "s", kLocale);
}

int GetLocaleProperty(sd_bus*, const char*, const char*, const char*, sd_bus_message* R, void* U,
                      sd_bus_error*) {
  return ObjectsOf(U).Lib.sd_bus_message_append(R, "s", kLocale);
}

// Serves both the registering and the deregistering of listeners. Nothing is recorded, because
// Emit sends its events without regard to who listens.
int Ignore(sd_bus_message* M, void* U, sd_bus_error*) {
  return ObjectsOf(U).Lib.sd_bus_reply_method_return(M, "");
}

int GetApplicationBusAddress(sd_bus_message* M, void* U, sd_bus_error*) {
  return ObjectsOf(U).Lib.sd_bus_reply_method_return(M, "s",
                                                     "");  // no private bus: ask on this one
}

// ---- Component ----------------------------------------------------------------------------------

int GetExtents(sd_bus_message* M, void* U, sd_bus_error*) {
  TObjects& o = ObjectsOf(U);
  // The number comes from the caller and is not checked against TCoords. ExtentsOf copes with any
  // value: for a control, whatever is not kScreen counts from the form.
  std::uint32_t coords = kScreen;
  if (const int r = o.Lib.sd_bus_message_read(M, "u", &coords); r < 0) return r;
  const TRect e = ExtentsOf(o, AddressedNode(o, M), coords);
  return o.Lib.sd_bus_reply_method_return(M, "(iiii)", e.Left, e.Top, e.Width, e.Height);
}

int GetPosition(sd_bus_message* M, void* U, sd_bus_error*) {
  TObjects& o = ObjectsOf(U);
  std::uint32_t coords = kScreen;
  if (const int r = o.Lib.sd_bus_message_read(M, "u", &coords); r < 0) return r;
  const TRect e = ExtentsOf(o, AddressedNode(o, M), coords);
  return o.Lib.sd_bus_reply_method_return(M, "ii", e.Left, e.Top);
}

int GetSize(sd_bus_message* M, void* U, sd_bus_error*) {
  TObjects& o = ObjectsOf(U);
  // The call has no coordinate argument. Any would do, since the size does not depend on it.
  const TRect e = ExtentsOf(o, AddressedNode(o, M), kWindow);
  return o.Lib.sd_bus_reply_method_return(M, "ii", e.Width, e.Height);
}

int Contains(sd_bus_message* M, void* U, sd_bus_error*) {
  TObjects& o = ObjectsOf(U);
  int x = 0, y = 0;
  std::uint32_t coords = kScreen;
  if (const int r = o.Lib.sd_bus_message_read(M, "iiu", &x, &y, &coords); r < 0) return r;
  return o.Lib.sd_bus_reply_method_return(M, "b",
                                          ExtentsOf(o, AddressedNode(o, M), coords).Contains(x, y));
}

int GetAccessibleAtPoint(sd_bus_message* M, void* U, sd_bus_error*) {
  TObjects& o = ObjectsOf(U);
  int x = 0, y = 0;
  std::uint32_t coords = kScreen;
  if (const int r = o.Lib.sd_bus_message_read(M, "iiu", &x, &y, &coords); r < 0) return r;
  const TNode n = AddressedNode(o, M);
  // A later child replaces an earlier hit, so where children overlap the last in order wins: with
  // hits at indexes 1 and 4 the answer is 4. Only direct children are looked at, and a point on
  // none of them gives the null reference.
  std::optional<TNode> hit;
  for (const TNode& child : ChildrenOf(o, n))
    if (ExtentsOf(o, child, coords == kScreen ? kScreen : kWindow).Contains(x, y)) hit = child;
  return Reply(o, M, [&](sd_bus_message* R) {
    return hit ? AppendReference(o, R, *hit) : AppendNull(o, R);
  });
}

int GetLayer(sd_bus_message* M, void* U, sd_bus_error*) {
  TObjects& o = ObjectsOf(U);
  // The application does not get here, as Has denies it this interface, so a node without a
  // control is a form.
  return o.Lib.sd_bus_reply_method_return(
      M, "u", AddressedNode(o, M).Control ? kLayerWidget : kLayerWindow);
}

int GetMDIZOrder(sd_bus_message* M, void* U, sd_bus_error*) {
  return ObjectsOf(U).Lib.sd_bus_reply_method_return(M, "n", std::int16_t{0});
}

int GetAlpha(sd_bus_message* M, void* U, sd_bus_error*) {
  // The value passes through a variable argument list, where "d" takes a double: an integer 1
  // would be misread.
  return ObjectsOf(U).Lib.sd_bus_reply_method_return(M, "d", 1.0);
}

// The focus within the form moves to the control; it has the keyboard if the form has it. A
// window system's keyboard is the user's to give: a form without it is not activated.
int GrabFocus(sd_bus_message* M, void* U, sd_bus_error*) {
  TObjects& o = ObjectsOf(U);
  const TNode n = AddressedNode(o, M);
  bool focused = false;
  // Labels, hidden forms and forms that take no input fall through and are answered false, with
  // the focus left as it was.
  if (AsButton(n) && n.Form->Visible() && events::TakesInput(*n.Form)) {
    n.Form->SetFocus(n.Control);
    // Asked again after the move, not assumed: in a form that is not active the form's own focus
    // has moved, but the answer is still false.
    focused = Focused(n);
  } else if (!n.Control && !IsApplication(n)) {
    // A form node changes nothing and only tells whether the form is active already.
    focused = FormActive(*n.Form);
  }
  return o.Lib.sd_bus_reply_method_return(M, "b", focused);
}

// Moving, resizing and scrolling are the user's: refused.
int Refuse(sd_bus_message* M, void* U, sd_bus_error*) {
  // Reads none of the call's arguments, so this one handler can stand behind methods of quite
  // different signatures, in the Component and Text tables alike.
  return ObjectsOf(U).Lib.sd_bus_reply_method_return(M, "b", 0);
}

// ---- Action -------------------------------------------------------------------------------------

constexpr const char* kClick = "click";
constexpr const char* kClickDescription = "Clicks the button";

int GetNActions(sd_bus*, const char*, const char*, const char*, sd_bus_message* R, void* U,
                sd_bus_error*) {
  // A constant is enough: Has gives this interface to buttons only, and a button has the one
  // action.
  return ObjectsOf(U).Lib.sd_bus_message_append(R, "i", 1);
}

// GetName, GetLocalizedName, GetDescription and GetKeyBinding: one string about action 0.
template <int Field>
int ActionString(sd_bus_message* M, void* U, sd_bus_error*) {
  TObjects& o = ObjectsOf(U);
  int index = -1;
  if (const int r = o.Lib.sd_bus_message_read(M, "i", &index); r < 0) return r;
  // Field picks from this array: 0 the name, 1 the description, 2 the key binding, which is empty.
  // An index other than 0 is answered with an empty string and not with an error.
  const char* fields[] = {kClick, kClickDescription, ""};
  return o.Lib.sd_bus_reply_method_return(M, "s", index == 0 ? fields[Field] : "");
}

int GetActions(sd_bus_message* M, void* U, sd_bus_error*) {
  return ObjectsOf(U).Lib.sd_bus_reply_method_return(M, "a(sss)", 1, kClick, kClickDescription, "");
}

// The press itself waits until the bus's processing is done: its handler may open a modal box,
// and the box's loop serves the bus too. The answer says whether the button takes input now.
int DoAction(sd_bus_message* M, void* U, sd_bus_error*) {
  TObjects& o = ObjectsOf(U);
  int index = -1;
  if (const int r = o.Lib.sd_bus_message_read(M, "i", &index); r < 0) return r;
  const TNode n = AddressedNode(o, M);
  const bool pressed = index == 0 && AsButton(n) && events::TakesInput(*n.Form);
  // The path is queued, not the node: by the time RunPresses gets to it the form may be hidden,
  // and a path can be looked up again where a pointer could not be trusted to hold.
  if (pressed) o.QueuePress(o.Lib.sd_bus_message_get_path(M));
  return o.Lib.sd_bus_reply_method_return(M, "b", pressed);
}

// ---- Text ---------------------------------------------------------------------------------------
// A label's text, read as a screen reader reads it: by character, word, sentence and line, in
// offsets that count characters. Nothing in it is selected and it has no caret.

// The label's text as characters; what is not UTF-8 was made valid when it was set.
std::u32string CharactersOf(const TNode& N) {
  // Reads N.Control without a test. That holds because the handlers using it are in the Text
  // table, and Has gives that interface only to nodes with a control.
  return DecodeUtf8(N.Control->Caption);
}

// Only these four count as blank. A no-break space, for one, does not end a word.
bool Blank(char32_t C) {
  return C == ' ' || C == '\t' || C == '\n' || C == '\r';
}

// The granularities: character, word, sentence, line, paragraph. Lines are the message's own.
enum TGranularity : std::uint32_t { kChar, kWord, kSentence, kLine, kParagraph };

// Where each piece of Text of the granularity starts; the first is 0. A word runs to the next
// word's start, a sentence past its mark and the blanks after it, a line past its line break.
std::vector<int> Starts(std::u32string_view Text, std::uint32_t Granularity) {
  // The result is ascending and has at least the 0, even for empty text, which PieceAt's search
  // relies on. For "Hi. Go on" the words start at 0, 4 and 7, the sentences at 0 and 4, and the
  // lines at 0.
  std::vector<int> starts{0};
  const int n = static_cast<int>(Text.size());
  for (int i = 1; i < n; ++i) {
    const char32_t before = Text[static_cast<std::size_t>(i - 1)];
    const char32_t c = Text[static_cast<std::size_t>(i)];
    bool start = false;
    switch (Granularity) {
      case kChar:
        start = true;
        break;
      case kWord:
        // A word starts only where a blank is followed by something else, so the blanks after a
        // word belong to it, and blanks that open the text belong to the first piece.
        start = !Blank(c) && Blank(before);
        break;
      case kSentence: {
        // Walks back over the blanks to the last character before them. In "Hi. Go on" at i = 4, j
        // goes from the space at 3 to the full stop at 2, so a sentence starts. In "3.5" none
        // does, as no blank follows the mark.
        int j = i - 1;
        while (j > 0 && Blank(Text[static_cast<std::size_t>(j)])) --j;
        const char32_t mark = Text[static_cast<std::size_t>(j)];
        start = !Blank(c) && Blank(before) && (mark == '.' || mark == '!' || mark == '?');
        break;
      }
      // Line and paragraph share this rule: a piece starts right after each line feed, so two in a
      // row make an empty line's piece of one character.
      default:
        start = before == '\n';
        break;
    }
    if (start) starts.push_back(i);
  }
  return starts;
}

// The piece of the granularity at Offset, Shift pieces on (-1: the one before): start, end.
std::pair<int, int> PieceAt(std::u32string_view Text, std::uint32_t Granularity, int Offset,
                            int Shift = 0) {
  const int n = static_cast<int>(Text.size());
  // An offset equal to the length is let through, as a position just after the last character.
  // Empty text and offsets further out give an empty piece at 0.
  if (n == 0 || Offset < 0 || Offset > n) return {0, 0};
  const std::vector<int> starts = Starts(Text, Granularity);
  // The search finds the first start beyond Offset, and the piece before that one holds it. With
  // starts 0, 4, 7 and a length of 9, offset 5 gives k = 1, the piece 4 to 7. Shift 1 then gives 7
  // to 9, and Shift -1 gives 0 to 4.
  int k =
      static_cast<int>(std::upper_bound(starts.begin(), starts.end(), Offset) - starts.begin()) - 1;
  // No piece starts at the end of the text, so the answer there is an empty range at the end and
  // not the last piece.
  if (Offset == n && Shift == 0) return {n, n};
  k += Shift;
  // A shift past the first or last piece gives an empty range where the caller asked.
  if (k < 0 || k >= static_cast<int>(starts.size())) return {Offset, Offset};
  const int end =
      k + 1 < static_cast<int>(starts.size()) ? starts[static_cast<std::size_t>(k + 1)] : n;
  return {starts[static_cast<std::size_t>(k)], end};
}

// P must lie within Text with its start not after its end, or substr would throw or run on.
// PieceAt returns only such ranges.
int ReplyPiece(TObjects& O, sd_bus_message* M, std::u32string_view Text, std::pair<int, int> P) {
  const std::string piece = EncodeUtf8(
      Text.substr(static_cast<std::size_t>(P.first), static_cast<std::size_t>(P.second - P.first)));
  return O.Lib.sd_bus_reply_method_return(M, "sii", piece.c_str(), P.first, P.second);
}

int GetCharacterCount(sd_bus*, const char* Path, const char*, const char*, sd_bus_message* R,
                      void* U, sd_bus_error*) {
  TObjects& o = ObjectsOf(U);
  // Counts code points, not bytes, so an accented letter stored in two bytes counts once. The
  // offsets in the other text calls are in the same measure.
  return o.Lib.sd_bus_message_append(R, "i",
                                     static_cast<int>(CharactersOf(AddressedNode(o, Path)).size()));
}

int GetCaretOffset(sd_bus*, const char*, const char*, const char*, sd_bus_message* R, void* U,
                   sd_bus_error*) {
  return ObjectsOf(U).Lib.sd_bus_message_append(R, "i", -1);
}

int GetText(sd_bus_message* M, void* U, sd_bus_error*) {
  TObjects& o = ObjectsOf(U);
  int start = 0, end = 0;
  if (const int r = o.Lib.sd_bus_message_read(M, "ii", &start, &end); r < 0) return r;
  const std::u32string text = CharactersOf(AddressedNode(o, M));
  const int n = static_cast<int>(text.size());
  // Any negative end, and any beyond the text, means the end of the text.
  if (end < 0 || end > n) end = n;  // -1: to the end
  // Together with the max below, this turns a start beyond the end into an empty string. For 9
  // characters, 4 and -1 give the characters 4 to 8, while 7 and 3 give none.
  start = std::clamp(start, 0, n);
  const std::string piece = EncodeUtf8(std::u32string_view(text).substr(
      static_cast<std::size_t>(start), static_cast<std::size_t>(std::max(0, end - start))));
  return o.Lib.sd_bus_reply_method_return(M, "s", piece.c_str());
}

int GetStringAtOffset(sd_bus_message* M, void* U, sd_bus_error*) {
  TObjects& o = ObjectsOf(U);
  int offset = 0;
  std::uint32_t granularity = kChar;
  if (const int r = o.Lib.sd_bus_message_read(M, "iu", &offset, &granularity); r < 0) return r;
  const std::u32string text = CharactersOf(AddressedNode(o, M));
  // A granularity above the known ones is lowered to kParagraph, which Starts splits at line
  // breaks.
  return ReplyPiece(o, M, text,
                    PieceAt(text, std::min<std::uint32_t>(granularity, kParagraph), offset));
}

// The older calls name boundaries: character, then the starts and ends of words, sentences
// and lines; a piece is taken from its start either way.
template <int Shift>
int GetTextNearOffset(sd_bus_message* M, void* U, sd_bus_error*) {
  TObjects& o = ObjectsOf(U);
  int offset = 0;
  std::uint32_t boundary = 0;
  if (const int r = o.Lib.sd_bus_message_read(M, "iu", &offset, &boundary); r < 0) return r;
  // Boundaries 1 and 2 become words, since 2 / 2 and 3 / 2 are both 1. In the same way 3 and 4
  // become sentences and 5 and 6 become lines. Beyond that, 7 would give 4 and is cut back to
  // kLine.
  const std::uint32_t granularity =
      boundary == 0 ? kChar : std::min<std::uint32_t>((boundary + 1) / 2, kLine);
  const std::u32string text = CharactersOf(AddressedNode(o, M));
  return ReplyPiece(o, M, text, PieceAt(text, granularity, offset, Shift));
}

int GetCharacterAtOffset(sd_bus_message* M, void* U, sd_bus_error*) {
  TObjects& o = ObjectsOf(U);
  int offset = 0;
  if (const int r = o.Lib.sd_bus_message_read(M, "i", &offset); r < 0) return r;
  const std::u32string text = CharactersOf(AddressedNode(o, M));
  // An offset outside the text is answered with 0 and not with an error.
  const bool inside = offset >= 0 && offset < static_cast<int>(text.size());
  return o.Lib.sd_bus_reply_method_return(
      M, "i", inside ? static_cast<int>(text[static_cast<std::size_t>(offset)]) : 0);
}

// Every character lies within the label; the label is painted in one font and colour.
int GetCharacterExtents(sd_bus_message* M, void* U, sd_bus_error*) {
  TObjects& o = ObjectsOf(U);
  int offset = 0;
  std::uint32_t coords = kScreen;
  if (const int r = o.Lib.sd_bus_message_read(M, "iu", &offset, &coords); r < 0) return r;
  // The offset was read only to reach the coordinate type after it: the rectangle is the whole
  // label's, whichever character is asked about.
  const TRect e = ExtentsOf(o, AddressedNode(o, M), coords);
  return o.Lib.sd_bus_reply_method_return(M, "iiii", e.Left, e.Top, e.Width, e.Height);
}

int GetRangeExtents(sd_bus_message* M, void* U, sd_bus_error*) {
  TObjects& o = ObjectsOf(U);
  int start = 0, end = 0;
  std::uint32_t coords = kScreen;
  if (const int r = o.Lib.sd_bus_message_read(M, "iiu", &start, &end, &coords); r < 0) return r;
  const TRect e = ExtentsOf(o, AddressedNode(o, M), coords);
  return o.Lib.sd_bus_reply_method_return(M, "iiii", e.Left, e.Top, e.Width, e.Height);
}

int GetOffsetAtPoint(sd_bus_message* M, void* U, sd_bus_error*) {
  // The point is not looked at: the answer is that no character was found there.
  return ObjectsOf(U).Lib.sd_bus_reply_method_return(M, "i", -1);
}

int GetNSelections(sd_bus_message* M, void* U, sd_bus_error*) {
  return ObjectsOf(U).Lib.sd_bus_reply_method_return(M, "i", 0);
}

int GetSelection(sd_bus_message* M, void* U, sd_bus_error*) {
  return ObjectsOf(U).Lib.sd_bus_reply_method_return(M, "ii", 0, 0);
}

int NoAttributes(sd_bus_message* M, void* U, sd_bus_error*) {
  return ObjectsOf(U).Lib.sd_bus_reply_method_return(M, "a{ss}", 0);
}

int NoAttributeValue(sd_bus_message* M, void* U, sd_bus_error*) {
  return ObjectsOf(U).Lib.sd_bus_reply_method_return(M, "s", "");
}

// One run of no attributes over the whole text.
int GetAttributeRun(sd_bus_message* M, void* U, sd_bus_error*) {
  TObjects& o = ObjectsOf(U);
  // Neither the offset nor any flag is read, so the same handler serves both GetAttributes and
  // GetAttributeRun, whose arguments differ.
  const int n = static_cast<int>(CharactersOf(AddressedNode(o, M)).size());
  // The first 0 is the count of the empty dictionary; the second 0 and n are the run's start and
  // end.
  return o.Lib.sd_bus_reply_method_return(M, "a{ss}ii", 0, 0, n);
}

int NoRanges(sd_bus_message* M, void* U, sd_bus_error*) {
  return ObjectsOf(U).Lib.sd_bus_reply_method_return(M, "a(iisv)", 0);
}

// ---- Cache --------------------------------------------------------------------------------------

// Clients that find the cache empty ask every object itself, so their answers are never stale.
int GetItems(sd_bus_message* M, void* U, sd_bus_error*) {
  return ObjectsOf(U).Lib.sd_bus_reply_method_return(M, "a((so)(so)(so)iiassusau)", 0);
}

// ---- vtables ------------------------------------------------------------------------------------

sd_bus_vtable Start(const TSdBus& Lib) {
  // The first entry of every table. It tells the library the size of one entry, by which it steps
  // through the array, and carries the format reference taken from the library in use.
  sd_bus_vtable v{};
  v.type = _SD_BUS_VTABLE_START;
  v.x.start.element_size = sizeof(sd_bus_vtable);
  v.x.start.vtable_format_reference = Lib.VtableFormat;
  return v;
}

sd_bus_vtable Method(const char* Member, const char* Signature, const char* Result,
                     sd_bus_message_handler_t Handler) {
  // Zeroing the entry also leaves its userdata offset at 0, so sd-bus passes the handler the
  // pointer from Publish or Find unchanged. ObjectsOf depends on that. The strings are kept as
  // pointers, so they must outlast the registration, as literals do.
  sd_bus_vtable v{};
  v.type = _SD_BUS_VTABLE_METHOD;
  v.x.method.member = Member;
  v.x.method.signature = Signature;
  v.x.method.result = Result;
  v.x.method.handler = Handler;
  return v;
}

sd_bus_vtable Property(const char* Member, const char* Signature, sd_bus_property_get_t Get,
                       sd_bus_property_set_t Set = nullptr) {
  sd_bus_vtable v{};
  // A property becomes writable by having a setter. Without one the library itself refuses a Set
  // call.
  v.type = Set ? _SD_BUS_VTABLE_WRITABLE_PROPERTY : _SD_BUS_VTABLE_PROPERTY;
  v.x.property.member = Member;
  v.x.property.signature = Signature;
  v.x.property.get = Get;
  v.x.property.set = Set;
  return v;
}

// The library is not told a table's length and reads on until it meets this entry, so each table
// must finish with it.
sd_bus_vtable End() {
  sd_bus_vtable v{};
  v.type = _SD_BUS_VTABLE_END;
  return v;
}

// Each row's signatures must match what its handler reads and appends. sd-bus compares a call's
// arguments with the first signature before it runs the handler, so a handler can expect the types
// its row states. The vector returned must be kept for as long as the table is registered.
std::vector<sd_bus_vtable> Vtable(const TSdBus& Lib, TInterface I) {
  switch (I) {
    case kAccessible:
      return {Start(Lib),
              Property("Name", "s", GetName),
              Property("Description", "s", GetEmpty),
              Property("Parent", "(so)", GetParent),
              Property("ChildCount", "i", GetChildCount),
              Property("Locale", "s", GetLocaleProperty),
              Property("AccessibleId", "s", GetAccessibleId),
              Property("HelpText", "s", GetEmpty),
              Method("GetChildAtIndex", "i", "(so)", GetChildAtIndex),
              Method("GetChildren", "", "a(so)", GetChildren),
              Method("GetIndexInParent", "", "i", GetIndexInParent),
              Method("GetRelationSet", "", "a(ua(so))", GetRelationSet),
              Method("GetRole", "", "u", GetRole),
              Method("GetRoleName", "", "s", GetRoleName),
              Method("GetLocalizedRoleName", "", "s", GetRoleName),
              Method("GetState", "", "au", GetState),
              Method("GetAttributes", "", "a{ss}", GetAttributes),
              Method("GetApplication", "", "(so)", GetApplication),
              Method("GetInterfaces", "", "as", GetInterfaces),
              End()};
    case kApplication:
      return {Start(Lib),
              Property("ToolkitName", "s", GetToolkitName),
              Property("Version", "s", GetVersion),
              Property("AtspiVersion", "s", GetAtspiVersion),
              Property("Id", "i", GetId, SetId),
              Method("GetLocale", "u", "s", GetLocale),
              Method("RegisterEventListener", "s", "", Ignore),
              Method("DeregisterEventListener", "s", "", Ignore),
              Method("GetApplicationBusAddress", "", "s", GetApplicationBusAddress),
              End()};
    case kComponent:
      return {Start(Lib),
              Method("Contains", "iiu", "b", Contains),
              Method("GetAccessibleAtPoint", "iiu", "(so)", GetAccessibleAtPoint),
              Method("GetExtents", "u", "(iiii)", GetExtents),
              Method("GetPosition", "u", "ii", GetPosition),
              Method("GetSize", "", "ii", GetSize),
              Method("GetLayer", "", "u", GetLayer),
              Method("GetMDIZOrder", "", "n", GetMDIZOrder),
              Method("GrabFocus", "", "b", GrabFocus),
              Method("GetAlpha", "", "d", GetAlpha),
              Method("SetExtents", "iiiiu", "b", Refuse),
              Method("SetPosition", "iiu", "b", Refuse),
              Method("SetSize", "ii", "b", Refuse),
              Method("ScrollTo", "u", "b", Refuse),
              Method("ScrollToPoint", "uii", "b", Refuse),
              End()};
    case kAction:
      return {Start(Lib),
              Property("NActions", "i", GetNActions),
              Method("GetDescription", "i", "s", ActionString<1>),
              Method("GetName", "i", "s", ActionString<0>),
              Method("GetLocalizedName", "i", "s", ActionString<0>),
              Method("GetKeyBinding", "i", "s", ActionString<2>),
              Method("GetActions", "", "a(sss)", GetActions),
              Method("DoAction", "i", "b", DoAction),
              End()};
    case kText:
      return {Start(Lib),
              Property("CharacterCount", "i", GetCharacterCount),
              Property("CaretOffset", "i", GetCaretOffset),
              Method("GetStringAtOffset", "iu", "sii", GetStringAtOffset),
              Method("GetText", "ii", "s", GetText),
              Method("SetCaretOffset", "i", "b", Refuse),
              Method("GetTextBeforeOffset", "iu", "sii", GetTextNearOffset<-1>),
              Method("GetTextAtOffset", "iu", "sii", GetTextNearOffset<0>),
              Method("GetTextAfterOffset", "iu", "sii", GetTextNearOffset<1>),
              Method("GetCharacterAtOffset", "i", "i", GetCharacterAtOffset),
              Method("GetAttributeValue", "is", "s", NoAttributeValue),
              Method("GetAttributes", "i", "a{ss}ii", GetAttributeRun),
              Method("GetDefaultAttributes", "", "a{ss}", NoAttributes),
              Method("GetCharacterExtents", "iu", "iiii", GetCharacterExtents),
              Method("GetOffsetAtPoint", "iiu", "i", GetOffsetAtPoint),
              Method("GetNSelections", "", "i", GetNSelections),
              Method("GetSelection", "i", "ii", GetSelection),
              Method("AddSelection", "ii", "b", Refuse),
              Method("RemoveSelection", "i", "b", Refuse),
              Method("SetSelection", "iii", "b", Refuse),
              Method("GetRangeExtents", "iiu", "iiii", GetRangeExtents),
              Method("GetBoundedRanges", "iiiiuuu", "a(iisv)", NoRanges),
              Method("GetAttributeRun", "ib", "a{ss}ii", GetAttributeRun),
              Method("GetDefaultAttributeSet", "", "a{ss}", NoAttributes),
              Method("ScrollSubstringTo", "iiu", "b", Refuse),
              Method("ScrollSubstringToPoint", "iiuii", "b", Refuse),
              End()};
    case kCache:
      return {Start(Lib), Method("GetItems", "", "a((so)(so)(so)iiassusau)", GetItems), End()};
  }
  return {};
}

// Which objects carry an interface: the library asks for every path and interface called.
template <TInterface I>
int Find(sd_bus*, const char* Path, const char*, void* U, void** Found, sd_bus_error*) {
  TObjects& o = ObjectsOf(U);
  bool found = false;
  const TNode n = o.Resolve(Path, found);
  // 0 tells sd-bus that the object does not have the interface; 1 says it does, with Found as the
  // userdata for the handler. An unknown path resolves to the empty node, so Found has to be
  // tested before Has, or it would pass for the application.
  if (!found || !Has(n, I)) return 0;
  *Found = U;
  return 1;
}

// ---- names too long to be any -------------------------------------------------------------------

// The longest name the bus allows for an interface, a member or a bus name.
constexpr std::size_t kLongestName = 255;
// How much of a longer one an error answer repeats: a few bytes asked about cost a few bytes of
// answer, not the size of the question.
constexpr std::size_t kEchoed = 64;

// A name of up to 255 bytes comes back whole. One of 300 bytes comes back as its first 64,
// followed by "... (300 bytes)".
std::string Echo(std::string_view Name) {
  if (Name.size() <= kLongestName) return std::string(Name);
  // Cut on a byte, so the last character may be made U+FFFD.
  return ValidUtf8(Name.substr(0, kEchoed)) + "... (" + std::to_string(Name.size()) + " bytes)";
}

// Answered here, in the library's own words: its handlers, which would repeat the name whole,
// never see the call.
int AnswerError(TObjects& O, sd_bus_message* M, const char* Error, const std::string& Message) {
  // The message goes in through "%s", so a percent sign in a caller's name is not taken for a
  // format. Returning 1 tells sd-bus that the call has been dealt with.
  O.Lib.sd_bus_reply_method_errorf(M, Error, "%s", Message.c_str());
  return 1;
}

// Runs before the library's handlers, which answer a call on a path or an interface nobody
// serves with an error that repeats the name whole: a path (of any length), or the interface or
// property a property call names (a string of up to the bus's largest message). Names no longer
// than a name can be go on to them.
int RefuseLongNames(sd_bus_message* M, void* U, sd_bus_error*) {
  TObjects& o = ObjectsOf(U);
  // Replies, signals and errors pass on untouched; 0 lets the library carry on with the message.
  if (o.Lib.sd_bus_message_is_method_call(M, nullptr, nullptr) <= 0) return 0;
  if (const char* path = o.Lib.sd_bus_message_get_path(M); path && std::strlen(path) > kLongestName)
    return AnswerError(o, M, "org.freedesktop.DBus.Error.UnknownObject",
                       "Unknown object '" + Echo(path) + "'.");
  constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
  // Beyond the path, only the property calls carry names that the library would repeat, so every
  // other interface passes here.
  if (o.Lib.sd_bus_message_is_method_call(M, kProperties, nullptr) <= 0) return 0;
  const bool all = o.Lib.sd_bus_message_is_method_call(M, kProperties, "GetAll") > 0;
  const char* interface = nullptr;
  const char* property = nullptr;
  // Get and Set name a property after the interface; GetAll none.
  if (o.Lib.sd_bus_message_read(M, "s", &interface) <= 0) interface = nullptr;
  // The reads must follow the order of the arguments, since each one moves the message's read
  // position. Both pointers lead into the message itself, which owns the strings.
  if (interface && !all && o.Lib.sd_bus_message_read(M, "s", &property) <= 0) property = nullptr;
  const std::string_view i = interface ? interface : "";
  const std::string_view p = property ? property : "";
  // Puts the read position back to the start. Without it the library's own handling of the
  // property call would begin after the strings already read here.
  o.Lib.sd_bus_message_rewind(M, 1);
  if (i.size() <= kLongestName && p.size() <= kLongestName) return 0;
  if (all)
    return AnswerError(o, M, "org.freedesktop.DBus.Error.UnknownInterface",
                       "Unknown interface '" + Echo(i) + "'.");
  return AnswerError(o, M, "org.freedesktop.DBus.Error.UnknownProperty",
                     "Unknown interface " + Echo(i) + " or property " + Echo(p) + ".");
}

// Indexed by TInterface, so the order must be that of the enum. The cache has no entry, as it is
// registered for one exact path and needs no lookup.
constexpr sd_bus_object_find_t kFinders[] = {Find<kAccessible>, Find<kApplication>,
                                             Find<kComponent>, Find<kAction>, Find<kText>};

}  // namespace

TObjects::TObjects(const TSdBus& Bus, TWindowSystem& WindowSystem)
    : Lib(Bus), System(WindowSystem) {}

TObjects::~TObjects() {
  // The observer goes first, so the application reports no more forms to an object on its way out.
  // The application may itself be gone already, hence the test. Released then takes back the
  // registrations that carry this pointer.
  if (Application) Application->SetFormObserver(nullptr);
  Released();
}

void TObjects::FollowForms() {
  if (!Application) return;
  // A main form shown before the observer is set would go unnoticed, so it is entered by hand.
  // Should it be reported again later, FormShown ignores the repeat.
  if (TForm* main = Application->MainForm(); main && main->Visible()) FormShown(*main);
  Application->SetFormObserver(this);
}

// All or nothing: a failure after the filter is in place takes back whatever was registered before
// it, so false leaves no slot behind.
bool TObjects::Publish(sd_bus* Bus) {
  sd_bus_slot* filter = nullptr;
  if (Lib.sd_bus_add_filter(Bus, &filter, RefuseLongNames, this) < 0) return false;
  FSlots.push_back(filter);
  for (int i = kAccessible; i <= kText; ++i) {
    // The table is stored in the member before it is registered, because the library keeps the
    // pointer to its entries. It must not be resized or replaced while its slot exists.
    FVtables[i] = Vtable(Lib, static_cast<TInterface>(i));
    sd_bus_slot* slot = nullptr;
    // A fallback table serves every path below the prefix, so forms and controls can come and go
    // without being registered one by one. The finder decides at each call whether the object
    // exists.
    if (Lib.sd_bus_add_fallback_vtable(Bus, &slot, std::string(kPrefix).c_str(), kInterfaceNames[i],
                                       FVtables[i].data(), kFinders[i], this) < 0) {
      Released();
      return false;
    }
    FSlots.push_back(slot);
  }
  FVtables[kCache] = Vtable(Lib, kCache);
  sd_bus_slot* slot = nullptr;
  if (Lib.sd_bus_add_object_vtable(Bus, &slot, kCachePath, kInterfaceNames[kCache],
                                   FVtables[kCache].data(), this) < 0) {
    Released();
    return false;
  }
  FSlots.push_back(slot);
  // Set only once everything is registered. Until then Emit and EmitChildrenChanged stay silent.
  FBus = Bus;
  return true;
}

// Records the object this application hangs under. Events start to flow from here, as both
// emitters wait for FEmbedded as well as for the bus.
void TObjects::Embedded(std::string Name, std::string Path) {
  FParent = {std::move(Name), std::move(Path)};
  FEmbedded = true;
}

void TObjects::Released() noexcept {
  // Dropping a slot takes its registration off the bus. The list is emptied afterwards, so a
  // second call, such as the destructor's after a failed Publish, does nothing more. The forms and
  // their numbers are kept, so a later Publish serves the same paths.
  for (sd_bus_slot* slot : FSlots) Lib.sd_bus_slot_unref(slot);
  FSlots.clear();
  FBus = nullptr;
  FEmbedded = false;
  // Presses still waiting are dropped along with the connection they were asked on.
  FPresses.clear();
}

TObjects::TNode TObjects::Resolve(const char* Path, bool& Found) const {
  Found = false;
  std::string_view p = Path ? Path : "";
  if (p == kRootPath) {
    Found = true;
    return {};
  }
  // The shortest path accepted is the prefix, a slash and one more character. The slash is tested
  // apart, so that a longer word that merely begins with the prefix is not taken for it.
  if (!p.starts_with(kPrefix) || p.size() < kPrefix.size() + 2 || p[kPrefix.size()] != '/')
    return {};
  p.remove_prefix(kPrefix.size() + 1);
  // "<form>" or "<form>_<control index>", in decimal.
  unsigned formId = 0, index = 0;
  const char* end = p.data() + p.size();
  // Only unsigned decimal digits are taken: a sign, a letter or a number too large for unsigned
  // comes back as an error, and the path is then unknown.
  auto [rest, error] = std::from_chars(p.data(), end, formId);
  if (error != std::errc()) return {};
  // Anything left after the number must be an underscore and an index that reaches the end of the
  // path. "12_3" is control 3 of form 12, while "12_3x" and "12_" are no objects.
  const bool control = rest != end;
  if (control) {
    if (*rest != '_') return {};
    auto [last, e] = std::from_chars(rest + 1, end, index);
    if (e != std::errc() || last != end) return {};
  }
  for (const auto& [form, id] : FForms) {
    if (id != formId) continue;
    if (!control) {
      Found = true;
      return {form, nullptr};
    }
    // The index is a position in the form's present list of controls, so a path taken when the
    // list was longer is refused here.
    if (index >= form->Controls().size()) return {};
    Found = true;
    return {form, form->Controls()[index]};
  }
  return {};
}

// The inverse of Resolve. The node's pointers are only compared with those in the lists and not
// read through, so a node whose form has left the tree can still be asked about and gives the null
// path.
std::string TObjects::PathOf(const TNode& N) const {
  if (!N.Form) return kRootPath;
  for (const auto& [form, id] : FForms) {
    if (form != N.Form) continue;
    std::string path = std::string(kPrefix) + "/" + std::to_string(id);
    if (!N.Control) return path;
    const auto& controls = form->Controls();
    const auto at = std::find(controls.begin(), controls.end(), N.Control);
    if (at == controls.end()) return kNullPath;
    return path + "_" + std::to_string(at - controls.begin());
  }
  return kNullPath;
}

void TObjects::Emit(const TNode& Source, const char* Interface, const char* Member,
                    const char* Detail, int Detail1, int Detail2, const char* Name) {
  if (!FBus || !FEmbedded) return;
  const std::string path = PathOf(Source);
  if (path == kNullPath) return;  // not in the tree (yet)
  sd_bus_message* m = nullptr;
  // The body sent is a detail string, two numbers, a variant and a dictionary. For the variant,
  // sd-bus takes the inner type and then its value: "s" with the name, or "i" with 0 when there is
  // no name.
  int r = Lib.sd_bus_message_new_signal(FBus, &m, path.c_str(), Interface, Member);
  if (r >= 0)
    r = Name ? Lib.sd_bus_message_append(m, "siiv", Detail, Detail1, Detail2, "s", Name)
             : Lib.sd_bus_message_append(m, "siiv", Detail, Detail1, Detail2, "i", 0);
  // The dictionary of properties is sent empty, but the signal's signature needs it to be there.
  if (r >= 0) r = Lib.sd_bus_message_append(m, "a{sv}", 0);
  // A failure means the bus is going; its descriptor tells the loop so.
  if (r >= 0) Lib.sd_bus_send(nullptr, m, nullptr);
  Lib.sd_bus_message_unref(m);
}

void TObjects::EmitChildrenChanged(bool Added, int Index, const TNode& Child) {
  if (!FBus || !FEmbedded) return;
  sd_bus_message* m = nullptr;
  // The child must be in FForms at this moment, or its path would be the null one. That is why
  // FormShown adds the form before calling this and FormHidden removes it after.
  const std::string child = PathOf(Child);
  int r = Lib.sd_bus_message_new_signal(FBus, &m, kRootPath, "org.a11y.atspi.Event.Object",
                                        "ChildrenChanged");
  if (r >= 0)
    r = Lib.sd_bus_message_append(m, "siiv", Added ? "add" : "remove", Index, 0, "(so)",
                                  FUniqueName.c_str(), child.c_str());
  if (r >= 0) r = Lib.sd_bus_message_append(m, "a{sv}", 0);
  if (r >= 0) Lib.sd_bus_send(nullptr, m, nullptr);
  Lib.sd_bus_message_unref(m);
}

void TObjects::AnnounceFocus(TForm& Form, bool Focused) {
  // The loss is sent before the gain, so a listener does not see two controls focused at once.
  // When Focused is false, the loss is all that is sent.
  AnnounceFocusLeft();
  if (!Focused || !Form.ActiveControl) return;
  // Remembered so that the matching loss can be sent later, even after the form's ActiveControl
  // has changed.
  FFocused = {&Form, Form.ActiveControl};
  Emit(FFocused, "org.a11y.atspi.Event.Object", "StateChanged", "focused", 1);
}

void TObjects::AnnounceFocusLeft() {
  // Cleared before anything is sent, so a second call has nothing left to announce.
  const TNode left = std::exchange(FFocused, TNode{});
  // The first test is needed because an empty node has the root's path, and the loss would
  // otherwise be sent from the application.
  if (left && PathOf(left) != kNullPath)
    Emit(left, "org.a11y.atspi.Event.Object", "StateChanged", "focused", 0);
}

// Repeats the activation events for a form that is active already: Emit drops what happens before
// the application is embedded, so a listener would otherwise not hear of it.
void TObjects::AnnounceActive() {
  for (const auto& [form, id] : FForms)
    if (FormActive(*form)) FormActivated(*form, true);
}

void TObjects::RunPresses() {
  std::vector<std::string> presses;
  // The list is taken out before any click. A click's handler may run a loop that serves the bus,
  // and presses queued meanwhile go into the emptied member without disturbing this iteration.
  presses.swap(FPresses);
  for (const std::string& path : presses) {
    bool found = false;
    // Looked up one at a time, just before its click, since an earlier press in the same batch may
    // have closed the form.
    const TNode n = Resolve(path.c_str(), found);
    // Gone, or a box came up since it was asked: a click would not reach it now either.
    if (found && n.Control) events::Clicked(*n.Control);
  }
}

void TObjects::FormShown(TForm& Form) {
  // A form already in the list keeps its number and is not announced again.
  for (const auto& [form, id] : FForms)
    if (form == &Form) return;
  // The number counts up and is not handed back when a form is hidden. A form that was 3 and is
  // shown again gets a later number, so a client's old path does not lead to it.
  FForms.emplace_back(&Form, FNextFormId++);
  EmitChildrenChanged(true, static_cast<int>(FForms.size()) - 1, {&Form, nullptr});
}

void TObjects::FormHidden(TForm& Form) {
  if (Keys) Keys->FormGone(Form);
  // Cleared with no event of its own, so that no later announcement refers to a form that has
  // gone.
  if (FFocused.Form == &Form) FFocused = {};
  for (std::size_t i = 0; i < FForms.size(); ++i) {
    if (FForms[i].first != &Form) continue;
    // Sent while the form is still in the list, because the signal carries its path and index. The
    // erase follows, and the return after it is needed, as the positions have shifted.
    EmitChildrenChanged(false, static_cast<int>(i), {&Form, nullptr});
    FForms.erase(FForms.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
}

void TObjects::FormActivated(TForm& Form, bool Active) {
  const TNode form{&Form, nullptr};
  // Window events carry the window's name, as toolkits send them.
  Emit(form, "org.a11y.atspi.Event.Window", Active ? "Activate" : "Deactivate", "", 0, 0,
       Form.Caption.c_str());
  // The order is the window's event, then the form's active state, then the focus. On deactivation
  // the last step only reports the focus as lost.
  Emit(form, "org.a11y.atspi.Event.Object", "StateChanged", "active", Active ? 1 : 0);
  AnnounceFocus(Form, Active);
}

void TObjects::FocusChanged(TForm& Form, TControl*) {
  // A change inside an inactive form is not announced now; FormActivated will report whichever
  // control is active then. The control passed in is not used, as AnnounceFocus reads the form's
  // own ActiveControl.
  if (FormActive(Form)) AnnounceFocus(Form, true);
}

}  // namespace atspi
