// SPDX-License-Identifier: MIT
// The screen density on X11: Xft.dpi in the resource database and Xft/DPI of an XSETTINGS
// manager, at start-up and changed while the program runs; and the manager's theme, which may
// ask for high contrast.
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "tests/support/Needs.h"
#include "tests/x11/X11Test.h"

// Last: its macros (None, Status...) would rewrite names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace x11test {
namespace {

using xdriver::TProcess;

// What the density rule makes of the stored layout for a font whose line is TextHeight high:
// every size by TextHeight / 13, rounded to nearest.
int Scaled(int Value, int TextHeight) {
  return static_cast<int>(std::lround(Value * TextHeight / 13.0));
}

// The text height the program measured, told by the button's height (25 at 13): exact, since
// the button's rounding is less than half a pixel of 25 / 13 of it.
int TextHeightOf(const TRect& Button) {
  return static_cast<int>(std::lround(Button.Height * 13 / 25.0));
}

// The form is laid out for the text height it measured: the button in the stored proportions,
// wholly inside the client area, which is the stored size by the same ratio (held to Screen),
// and a press at the button's centre draws exactly the line.
void ExpectLaidOutAndPressable(OnXvfb& T, int Dpi, const TRect& Screen) {
  const TRect b = T.Display.Geometry(T.Button);
  const TRect client = T.Display.Geometry(T.Form);
  const int text = TextHeightOf(b);
  // The face's own line at that size: near the density's ratio, whatever face the machine has.
  EXPECT_NEAR(text / 13.0, Dpi / 96.0, Dpi / 96.0 * 0.15) << "text height " << text;
  EXPECT_EQ(b, (TRect{Scaled(512, text), Scaled(88, text), Scaled(75, text), Scaled(25, text)}));
  const int width = std::min(Scaled(870, text), Screen.Width);
  const int height = std::min(Scaled(640, text), Screen.Height);
  EXPECT_NEAR(client.Width, width, 1);
  EXPECT_NEAR(client.Height, height, 1);
  EXPECT_TRUE(b.Left >= 0 && b.Top >= 0 && b.Left + b.Width <= client.Width &&
              b.Top + b.Height <= client.Height)
      << "the button lies outside the client area";
  const auto [left, top] = T.Display.RootPosition(T.Form);
  EXPECT_TRUE(left >= 0 && top >= 0 && left + client.Width <= Screen.Width &&
              top + client.Height <= Screen.Height)
      << "the window reaches off the screen";
  T.Display.Click(T.Button);
  ASSERT_NO_FATAL_FAILURE(T.Sync());
  EXPECT_EQ(Differences(T.Picture(), Line(), {b}), "");
}

// Large enough for the form at 288 dpi.
constexpr int kLargeWidth = 4096, kLargeHeight = 3072;

class DensityTable : public OnXvfb, public ::testing::WithParamInterface<int> {
 public:
  DensityTable() : OnXvfb(kLargeWidth, kLargeHeight) {}
};

TEST_P(DensityTable, TheFormGrowsWithItsButtonAndTheLineStaysTheSamePixels) {
  Display.SetResources("Xft.dpi:\t" + std::to_string(GetParam()) + "\n");
  ASSERT_NO_FATAL_FAILURE(Start());
  ExpectLaidOutAndPressable(*this, GetParam(), {0, 0, kLargeWidth, kLargeHeight});
  if (GetParam() == 96) {
    EXPECT_EQ(Display.Geometry(Form), (TRect{192, 114, 870, 640}));
    EXPECT_EQ(Display.Geometry(Button), kButton);
  }
  EXPECT_EQ(CloseAndWait(), 0);
  EXPECT_EQ(Program->Stderr(), "");
}

INSTANTIATE_TEST_SUITE_P(Xft, DensityTable, ::testing::Values(96, 120, 144, 192, 288));

// A form too large for the screen at its density is laid out for the highest density at which it
// fits: in the layout's proportions, its button inside, on the screen (as 312 dpi on 1920 x 1080
// and 120 dpi on 1366 x 768 are not when held axis by axis), a press drawing the line.
struct TTooLarge {
  int Dpi, Width, Height;
};
class TooLarge : public OnXvfb, public ::testing::WithParamInterface<TTooLarge> {
 public:
  TooLarge() : OnXvfb(GetParam().Width, GetParam().Height) {}
};

TEST_P(TooLarge, AFormTooLargeForTheScreenIsLaidOutToFitIt) {
  const TTooLarge c = GetParam();
  Display.SetResources("Xft.dpi:\t" + std::to_string(c.Dpi) + "\n");
  ASSERT_NO_FATAL_FAILURE(Start());
  const TRect b = Display.Geometry(Button), client = Display.Geometry(Form);
  const int text = TextHeightOf(b);
  EXPECT_LT(text / 13.0, c.Dpi / 96.0) << "laid out for a lower density than the screen's";
  EXPECT_EQ(b, (TRect{Scaled(512, text), Scaled(88, text), Scaled(75, text), Scaled(25, text)}));
  EXPECT_NEAR(client.Width, Scaled(870, text), 1);
  EXPECT_NEAR(client.Height, Scaled(640, text), 1);
  EXPECT_TRUE(Scaled(870, text + 1) > c.Width || Scaled(640, text + 1) > c.Height)
      << "a larger text would have fitted too";
  EXPECT_TRUE(b.Left + b.Width <= client.Width && b.Top + b.Height <= client.Height)
      << "the button lies outside the client area";
  const auto [left, top] = Display.RootPosition(Form);
  EXPECT_TRUE(left >= 0 && top >= 0 && left + client.Width <= c.Width &&
              top + client.Height <= c.Height)
      << "the window reaches off the screen";
  Display.Click(Button);
  ASSERT_NO_FATAL_FAILURE(Sync());
  EXPECT_EQ(Differences(Picture(), Line(), {b}), "");
}

INSTANTIATE_TEST_SUITE_P(Xft, TooLarge,
                         ::testing::Values(TTooLarge{192, 1280, 1024}, TTooLarge{312, 1920, 1080},
                                           TTooLarge{120, 1366, 768}),
                         [](const auto& Info) {
                           return std::to_string(Info.param.Dpi) + "On" +
                                  std::to_string(Info.param.Width) + "x" +
                                  std::to_string(Info.param.Height);
                         });

// Waits until the program has laid the form out for Dpi: the client area at the size it
// follows from the button's, the picture erased (the button face everywhere but the button).
void WaitForDensity(OnXvfb& T, int Dpi) {
  const bool laidOut = xdriver::WaitUntil([&] {
    const TRect b = T.Display.Geometry(T.Button);
    const int text = TextHeightOf(b);
    return std::abs(text / 13.0 - Dpi / 96.0) <= Dpi / 96.0 * 0.15 &&
           std::abs(T.Display.Geometry(T.Form).Width - Scaled(870, text)) <= 1 &&
           T.Display.Grab(T.Button).At(0, 0) != kBtnFace;
  });
  ASSERT_TRUE(laidOut) << "not laid out for " << Dpi << " dpi; the button is at "
                       << T.Display.Geometry(T.Button).Width << " wide";
  ASSERT_NO_FATAL_FAILURE(T.Sync());
  EXPECT_EQ(Differences(T.Picture(), {}, {T.Display.Geometry(T.Button)}), "")
      << "the line was not erased";
}

class LiveDensity : public OnXvfb {
 public:
  LiveDensity() : OnXvfb(2560, 1600) {}
  const TRect Screen{0, 0, 2560, 1600};

  // Back at the layout's density: exactly the stored layout.
  void ExpectStoredLayout() {
    EXPECT_EQ(Display.Geometry(Form), (TRect{192, 114, 870, 640}));
    EXPECT_EQ(Display.Geometry(Button), kButton);
  }
};

TEST_F(LiveDensity, XftDpiChangedInTheResourceDatabaseIsFollowed) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Display.Click(Button);
  ASSERT_NO_FATAL_FAILURE(Sync());
  ASSERT_EQ(Differences(Picture(), Line()), "");
  // As xrdb -merge writes it.
  Display.SetResources("Xft.antialias:\t1\nXft.dpi:\t192\n");
  ASSERT_NO_FATAL_FAILURE(WaitForDensity(*this, 192));
  ExpectLaidOutAndPressable(*this, 192, Screen);
  Display.SetResources("Xft.dpi:\t96\n");
  ASSERT_NO_FATAL_FAILURE(WaitForDensity(*this, 96));
  ExpectStoredLayout();
  ExpectLaidOutAndPressable(*this, 96, Screen);
  // Other resources changing leave the form alone: the line stays.
  Display.SetResources("Xft.dpi:\t96\nXft.hinting:\t1\n");
  ASSERT_NO_FATAL_FAILURE(Sync());
  EXPECT_EQ(Differences(Picture(), Line()), "");
  EXPECT_EQ(CloseAndWait(), 0);
  EXPECT_EQ(Program->Stderr(), "");
}

TEST_F(LiveDensity, XrdbItselfIsFollowed) {
  if (!std::filesystem::exists("/usr/bin/xrdb"))
    MIDLINE_SKIP_FOR_WANT_OF("xrdb (Debian's x11-xserver-utils) is not installed");
  ASSERT_NO_FATAL_FAILURE(Start());
  const std::string file = ::testing::TempDir() + "midline-xrdb-" + std::to_string(getpid());
  std::ofstream(file) << "Xft.dpi: 144\n";
  TProcess xrdb({"/usr/bin/xrdb", "-nocpp", "-merge", file}, {{"DISPLAY", Server.Name()}});
  ASSERT_EQ(xrdb.Wait(), 0) << xrdb.Stderr();
  std::remove(file.c_str());
  ASSERT_NO_FATAL_FAILURE(WaitForDensity(*this, 144));
  ExpectLaidOutAndPressable(*this, 144, Screen);
  EXPECT_EQ(CloseAndWait(), 0);
}

// Debian's xsettingsd: a small real XSETTINGS manager, which reads its settings again on SIGHUP.
class Xsettingsd {
 public:
  Xsettingsd(const std::string& Display, int Dpi)
      : FFile(::testing::TempDir() + "midline-xsettingsd-" + std::to_string(getpid())) {
    Write(Dpi);
    FProcess =
        std::make_unique<TProcess>(std::vector<std::string>{"/usr/bin/xsettingsd", "-c", FFile},
                                   TProcess::TEnvironment{{"DISPLAY", Display}});
  }
  ~Xsettingsd() { std::remove(FFile.c_str()); }
  // Any settings at all, in xsettingsd's own lines.
  Xsettingsd(const std::string& Display, const std::string& Config)
      : FFile(::testing::TempDir() + "midline-xsettingsd-" + std::to_string(getpid())) {
    std::ofstream(FFile) << Config;
    FProcess =
        std::make_unique<TProcess>(std::vector<std::string>{"/usr/bin/xsettingsd", "-c", FFile},
                                   TProcess::TEnvironment{{"DISPLAY", Display}});
  }
  void Change(int Dpi) {
    Write(Dpi);
    kill(FProcess->Pid(), SIGHUP);
  }
  void Change(const std::string& Config) {
    std::ofstream(FFile) << Config;
    kill(FProcess->Pid(), SIGHUP);
  }
  void Stop() { FProcess.reset(); }
  TProcess& Process() { return *FProcess; }

 private:
  void Write(int Dpi) { std::ofstream(FFile) << "Xft/DPI " << Dpi * 1024 << "\n"; }
  std::string FFile;
  std::unique_ptr<TProcess> FProcess;
};

TEST_F(LiveDensity, XSettingsXftDpiWinsAndItsChangesAreFollowed) {
  if (!std::filesystem::exists("/usr/bin/xsettingsd"))
    MIDLINE_SKIP_FOR_WANT_OF("xsettingsd (Debian's xsettingsd) is not installed");
  // The resource database says 144; the settings manager, which wins, 96.
  Display.SetResources("Xft.dpi:\t144\n");
  Xsettingsd settings(Server.Name(), 96);
  ASSERT_TRUE(xdriver::WaitUntil([&] { return Display.SelectionOwner("_XSETTINGS_S0") != 0; }))
      << settings.Process().Stderr();
  ASSERT_NO_FATAL_FAILURE(Start());
  ExpectStoredLayout();
  ExpectLaidOutAndPressable(*this, 96, Screen);
  settings.Change(192);
  ASSERT_NO_FATAL_FAILURE(WaitForDensity(*this, 192));
  ExpectLaidOutAndPressable(*this, 192, Screen);
  settings.Change(96);
  ASSERT_NO_FATAL_FAILURE(WaitForDensity(*this, 96));
  ExpectStoredLayout();
  ExpectLaidOutAndPressable(*this, 96, Screen);
  // The manager gone, the resource database's density holds.
  settings.Stop();
  ASSERT_NO_FATAL_FAILURE(WaitForDensity(*this, 144));
  ExpectLaidOutAndPressable(*this, 144, Screen);
  EXPECT_EQ(CloseAndWait(), 0);
  EXPECT_EQ(Program->Stderr(), "");
}

// An XSETTINGS manager of the test's own, which may put any bytes at all in its settings: another
// client's data is input.
class OwnManager {
 public:
  explicit OwnManager(xdriver::TDisplay& D) : FDpy(D.Dpy()) {
    FSelection = XInternAtom(FDpy, "_XSETTINGS_S0", False);
    FSettings = XInternAtom(FDpy, "_XSETTINGS_SETTINGS", False);
    const ::Window root = DefaultRootWindow(FDpy);
    FWindow = XCreateSimpleWindow(FDpy, root, 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(FDpy, FSelection, FWindow, CurrentTime);
    // Announced as a manager announces itself.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = root;
    e.xclient.message_type = XInternAtom(FDpy, "MANAGER", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = CurrentTime;
    e.xclient.data.l[1] = static_cast<long>(FSelection);
    e.xclient.data.l[2] = static_cast<long>(FWindow);
    XSendEvent(FDpy, root, False, StructureNotifyMask, &e);
    XSync(FDpy, False);
  }
  ~OwnManager() {
    XDestroyWindow(FDpy, FWindow);
    XSync(FDpy, False);
  }
  // Of the settings' own type, unless told another.
  void Set(const std::string& Bytes, Atom Type = 0) {
    XChangeProperty(FDpy, FWindow, FSettings, Type ? Type : FSettings, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(Bytes.data()),
                    static_cast<int>(Bytes.size()));
    XSync(FDpy, False);
  }

 private:
  Display* FDpy;
  Atom FSelection = 0, FSettings = 0;
  ::Window FWindow = 0;
};

// XSETTINGS' wire format: a 32-bit number in either byte order, a name padded to 4.
std::string Card32(std::uint32_t V, bool Big) {
  std::string b(4, '\0');
  for (int i = 0; i < 4; ++i) b[Big ? 3 - i : i] = static_cast<char>(V >> (8 * i) & 0xFF);
  return b;
}
std::string Setting(int Type, const std::string& Name, const std::string& Value, bool Big) {
  std::string s{static_cast<char>(Type), '\0'};
  const auto n = static_cast<std::uint16_t>(Name.size());
  s += Big ? std::string{static_cast<char>(n >> 8), static_cast<char>(n & 0xFF)}
           : std::string{static_cast<char>(n & 0xFF), static_cast<char>(n >> 8)};
  s += Name + std::string((4 - Name.size() % 4) % 4, '\0');
  return s + Card32(0, Big) + Value;
}
std::string Settings(bool Big, const std::vector<std::string>& Entries) {
  std::string s{static_cast<char>(Big ? 1 : 0), '\0', '\0', '\0'};
  s += Card32(1, Big) + Card32(static_cast<std::uint32_t>(Entries.size()), Big);
  for (const std::string& e : Entries) s += e;
  return s;
}
std::string Dpi(int Value, bool Big) {
  return Setting(0, "Xft/DPI", Card32(static_cast<std::uint32_t>(Value), Big), Big);
}

TEST_F(LiveDensity, AManagersSettingsAreReadWhateverTheyHold) {
  ASSERT_NO_FATAL_FAILURE(Start());
  OwnManager manager(Display);
  const std::string theme = Setting(1, "Net/ThemeName", Card32(7, true) + "Adwaita" + '\0', true);
  const std::string colour = Setting(2, "Gtk/Colour", std::string(8, '\x7F'), true);
  struct TCase {
    const char* Name;
    std::string Bytes;
    int Dpi;  // what the program is to be laid out for: 96 where the settings give none
    Atom Type = 0;
  };
  const std::vector<TCase> cases = {
      {"least significant byte first", Settings(false, {Dpi(144 * 1024, false)}), 144},
      {"nothing", "", 96},
      {"most significant byte first, after a string and a colour",
       Settings(true, {theme, colour, Dpi(120 * 1024, true)}), 120},
      {"unset (-1)", Settings(false, {Dpi(-1, false)}), 96},
      {"a fraction of a dot, rounded", Settings(false, {Dpi(192 * 1024 + 700, false)}), 193},
      {"no screen's density", Settings(false, {Dpi(5000 * 1024, false)}), 96},
      {"cut short in the value", Settings(false, {Dpi(144 * 1024, false)}).substr(0, 30), 96},
      {"more settings counted than there are",
       [] {
         std::string b = Settings(false, {Dpi(120 * 1024, false)});
         return b.replace(8, 4, Card32(5, false));
       }(),
       120},
      {"a byte order that is none", "\x02" + Settings(false, {Dpi(144 * 1024, false)}).substr(1),
       96},
      {"a string longer than the settings",
       Settings(true, {Setting(1, "Net/ThemeName", Card32(0xFFFFFFF0, true), true),
                       Dpi(144 * 1024, true)}),
       96},
      {"a name longer than the settings",
       Settings(false, {std::string{0, 0, '\xFF', '\xFF'} + "Xft/DPI"}), 96},
      {"an unknown type", Settings(false, {Setting(7, "Xft/DPI", Card32(1, false), false)}), 96},
      {"Xft/DPI as a string", Settings(false, {Setting(1, "Xft/DPI", Card32(0, false), false)}),
       96},
      {"a header alone", std::string(12, '\0'), 96},
      {"a real one of another type", Settings(false, {Dpi(144 * 1024, false)}), 96, XA_STRING},
      {"back to a real one", Settings(false, {Dpi(192 * 1024, false)}), 192},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    manager.Set(c.Bytes, c.Type);
    ASSERT_NO_FATAL_FAILURE(WaitForDensity(*this, c.Dpi));
    ASSERT_TRUE(Program->Running()) << Program->Stderr();
  }
  ExpectLaidOutAndPressable(*this, 192, Screen);
  EXPECT_EQ(CloseAndWait(), 0);
  EXPECT_EQ(Program->Stderr(), "");
}

constexpr std::uint32_t kWhite = Rgb(255, 255, 255);

// The client area all Face but the button and the Black pixels, the button's face Face with its
// caption and outer edge in Ink.
bool ShowsScheme(OnXvfb& T, std::uint32_t Face, std::uint32_t Edge, const TPixels& Black = {}) {
  if (Differences(T.Picture(), Black, {kButton}, Face) != "") return false;
  const TImage b = T.Display.Grab(T.Button);
  return b.At(kButton.Width / 2, 2) == Face && b.At(0, 0) == Edge;
}

// A high-contrast theme of the settings manager, at start-up and switched while the program
// runs: the form, the button's face and its edge take the scheme's colours (white face, black
// text and edges, 21:1), the line stays exactly its black pixels, and the classic scheme comes
// back with another theme.
TEST_F(LiveDensity, AHighContrastThemeRecoloursAtStartAndLive) {
  if (!std::filesystem::exists("/usr/bin/xsettingsd"))
    GTEST_SKIP() << "xsettingsd is not installed";
  Xsettingsd settings(Server.Name(), "Net/ThemeName \"HighContrast\"\n");
  ASSERT_TRUE(xdriver::WaitUntil([&] { return Display.SelectionOwner("_XSETTINGS_S0") != 0; }))
      << settings.Process().Stderr();
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(Sync());
  EXPECT_TRUE(ShowsScheme(*this, kWhite, kBlack)) << Differences(Picture(), {}, {kButton}, kWhite);
  Display.Click(Button);
  ASSERT_NO_FATAL_FAILURE(Sync());
  EXPECT_EQ(Differences(Picture(), Line(), {kButton}, kWhite), "");
  EXPECT_EQ(Line().size(), 341u);

  settings.Change("Net/ThemeName \"Adwaita\"\nGtk/CursorThemeSize 48\n");
  EXPECT_TRUE(xdriver::WaitUntil([&] { return ShowsScheme(*this, kBtnFace, kWhite); }))
      << Differences(Picture(), {}, {kButton});
  ExpectStoredLayout();
  settings.Change("Net/ThemeName \"HighContrastInverse\"\n");
  EXPECT_TRUE(xdriver::WaitUntil([&] { return ShowsScheme(*this, kWhite, kBlack); }));
  Display.Click(Button);
  ASSERT_NO_FATAL_FAILURE(Sync());
  EXPECT_EQ(Differences(Picture(), Line(), {kButton}, kWhite), "");
  // The manager gone: nothing asks for high contrast any more.
  settings.Stop();
  EXPECT_TRUE(xdriver::WaitUntil([&] { return ShowsScheme(*this, kBtnFace, kWhite); }));
  EXPECT_EQ(CloseAndWait(), 0);
  EXPECT_EQ(Program->Stderr(), "");
}

// A theme's name as another client may write it: only a whole, well-formed one counts, and what
// is not leaves the classic scheme; the program goes on whatever the bytes.
TEST_F(LiveDensity, OnlyAWholeThemeNameAsksForHighContrast) {
  ASSERT_NO_FATAL_FAILURE(Start());
  OwnManager manager(Display);
  auto theme = [](const std::string& Name, bool Big) {
    const std::string padded = Name + std::string((4 - Name.size() % 4) % 4, '\0');
    return Setting(1, "Net/ThemeName",
                   Card32(static_cast<std::uint32_t>(Name.size()), Big) + padded, Big);
  };
  const std::string whole = Settings(true, {theme("HighContrast", true)});
  struct TCase {
    const char* Name;
    std::string Bytes;
    bool HighContrast;
  };
  const std::vector<TCase> cases = {
      {"most significant byte first", whole, true},
      {"cut short in the name", whole.substr(0, whole.size() - 3), false},
      {"least significant byte first, after the density",
       Settings(false, {Dpi(96 * 1024, false), theme("HighContrast", false)}), true},
      {"a length past the end",
       Settings(false,
                {Setting(1, "Net/ThemeName", Card32(0x7FFFFFFF, false) + "HighContrast", false)}),
       false},
      {"a zero byte inside", Settings(false, {theme(std::string("High\0Contrast", 13), false)}),
       false},
      {"as an integer", Settings(false, {Setting(0, "Net/ThemeName", Card32(1, false), false)}),
       false},
      {"another setting's name",
       Settings(false, {Setting(1, "Gtk/ThemeName", Card32(12, false) + "HighContrast", false)}),
       false},
      {"garbage", std::string(64, '\xFF'), false},
      {"whole again", whole, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    manager.Set(c.Bytes);
    const bool shown = xdriver::WaitUntil([&] {
      return c.HighContrast ? ShowsScheme(*this, kWhite, kBlack)
                            : ShowsScheme(*this, kBtnFace, kWhite);
    });
    EXPECT_TRUE(shown) << Differences(Picture(), {}, {kButton}, c.HighContrast ? kWhite : kBtnFace);
    ASSERT_TRUE(Program->Running()) << Program->Stderr();
  }
  ExpectStoredLayout();
  EXPECT_EQ(CloseAndWait(), 0);
  EXPECT_EQ(Program->Stderr(), "");
}

// The pointer over the form as the server shows it: its image's height, 0 if none can be had.
int PointerHeight(xdriver::TDisplay& D) {
  XFixesCursorImage* image = XFixesGetCursorImage(D.Dpy());
  if (!image) return 0;
  const int height = image->height;
  XFree(image);
  return height;
}

// The settings manager's pointer theme and size, at start and changed live: the pointer over the
// form is that theme's at that size; without them it is the root window's, as before.
TEST_F(LiveDensity, ThePointerIsTheSettingsThemeAtTheirSize) {
  if (!std::filesystem::exists("/usr/bin/xsettingsd"))
    GTEST_SKIP() << "xsettingsd is not installed";
  if (!std::filesystem::exists("/usr/share/icons/Adwaita/cursors/left_ptr"))
    GTEST_SKIP() << "no Adwaita pointer theme";
  Xsettingsd settings(Server.Name(), "Gtk/CursorThemeName \"Adwaita\"\nGtk/CursorThemeSize 48\n");
  ASSERT_TRUE(xdriver::WaitUntil([&] { return Display.SelectionOwner("_XSETTINGS_S0") != 0; }))
      << settings.Process().Stderr();
  Display.MoveTo(Display.Root(), 1, 1);
  const int root = PointerHeight(Display);
  ASSERT_NO_FATAL_FAILURE(Start());
  Display.MoveTo(Form, 100, 300);
  EXPECT_TRUE(xdriver::WaitUntil([&] { return PointerHeight(Display) == 48; }))
      << PointerHeight(Display);
  settings.Change("Gtk/CursorThemeName \"Adwaita\"\nGtk/CursorThemeSize 24\n");
  EXPECT_TRUE(xdriver::WaitUntil([&] { return PointerHeight(Display) == 24; }))
      << PointerHeight(Display);
  settings.Change("Xft/DPI 98304\n");
  EXPECT_TRUE(xdriver::WaitUntil([&] { return PointerHeight(Display) == root; }))
      << "the root's is " << root << ", the form's " << PointerHeight(Display);
  EXPECT_EQ(CloseAndWait(), 0);
  EXPECT_EQ(Program->Stderr(), "");
}

// A size named but libXcursor.so.1 not loadable (here a broken file that LD_LIBRARY_PATH puts
// first, as a damaged install would): the program runs with the root window's pointer, and one
// line on stderr names the library.
TEST_F(LiveDensity, WithoutLibXcursorThePointerIsTheRootsAndOneLineSaysWhy) {
  const std::string dir = ::testing::TempDir() + "/midline-broken-xcursor";
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/libXcursor.so.1") << std::string(200, '#') << "\n";
  Display.MoveTo(Display.Root(), 1, 1);
  const int root = PointerHeight(Display);
  ASSERT_NO_FATAL_FAILURE(
      Start(MIDLINE_PROGRAM, {}, {{"XCURSOR_SIZE", "48"}, {"LD_LIBRARY_PATH", dir}}));
  Display.MoveTo(Form, 100, 300);
  ASSERT_NO_FATAL_FAILURE(Sync());
  EXPECT_EQ(PointerHeight(Display), root);
  Display.Click(Button);
  EXPECT_TRUE(xdriver::WaitUntil([&] { return Differences(Picture(), Line()) == ""; }))
      << Differences(Picture(), Line());
  EXPECT_EQ(CloseAndWait(), 0);
  const std::string& err = Program->Stderr();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_TRUE(
      err.starts_with("midline: The pointer's theme needs libXcursor.so.1, which cannot be "
                      "loaded: " +
                      dir + "/libXcursor.so.1: "))
      << err;
  EXPECT_TRUE(err.ends_with("; the windows keep the desktop's pointer\n")) << err;
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace x11test
