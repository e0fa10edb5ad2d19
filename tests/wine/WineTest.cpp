// SPDX-License-Identifier: MIT
// The Windows program, the real .exe of one architecture, under Wine on a private Xvfb: what a
// person sees, and what pressing, a repaint and closing do. With no window manager Wine draws the
// frame itself and maps only the client area as the X window "Form1", so pictures are in client
// coordinates; the button is drawn into that window, not a window of its own.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/Pictures.h"
#include "tests/support/PlottedLine.h"
#include "tools/xdrive/XDriver.h"
#include "ui/EmbeddedResources.h"
#include "ui/Icon.h"

// Last: its macros (None, Status...) would rewrite names in the headers above.
#include <X11/Xlib.h>

namespace xdriver {
void PrintTo(const TRect& R, std::ostream* Out) {
  *Out << R.Left << ", " << R.Top << ", " << R.Width << " x " << R.Height;
}
}  // namespace xdriver

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using xdriver::milliseconds;
using xdriver::Rgb;
using xdriver::TImage;
using xdriver::TProcess;
using xdriver::TRect;
using TPoint = std::pair<int, int>;
using TPixels = std::set<TPoint>;

// The architecture as the manifest names it: x86 or amd64.
const std::string kArch = MIDLINE_WINE_ARCH;
const std::string kExe = MIDLINE_WINE_EXE;
// The test-only programs of the same cross build.
const std::string kPrograms = MIDLINE_WINE_PROGRAMS;
const std::string kFailingForm = kPrograms.empty() ? "" : kPrograms + "/FailingForm.exe";
const std::string kVersionOf = kPrograms.empty() ? "" : kPrograms + "/VersionOf.exe";
const fs::path kWork = MIDLINE_WINE_DIR;
// The installers: this version's, and an older one (the failing form standing in for its program).
const std::string kMsi = MIDLINE_WINE_MSI;
const std::string kOlderMsi = kPrograms.empty() ? "" : kPrograms + "/midline-older.msi";
// The older installer's program: the failing form with an older version resource.
const std::string kOlderProgram = kPrograms.empty() ? "" : kPrograms + "/older/FailingForm.exe";
// Another build of this version (the failing form again as its program).
const std::string kRebuiltMsi = kPrograms.empty() ? "" : kPrograms + "/midline-rebuilt.msi";
// The other architecture's installer of this version, "" without its build.
const std::string kOtherMsi = MIDLINE_WINE_OTHER_MSI;
const fs::path kPrefix = kWork / "prefix";

// The prefix's colour scheme gets a button face that is not Wine's own, so a form showing it
// shows the system's colour rather than one of its own.
constexpr std::uint32_t kBtnFace = Rgb(212, 208, 200);
constexpr TRect kFormOuter{192, 114, 870, 640};
constexpr TRect kButton{512, 88, 75, 25};
// Wine's first start in a new prefix, and a program's start after it.
constexpr milliseconds kPrefixTimeout = 240s;
constexpr milliseconds kStartTimeout = 60s;

// The distinct pixels a press writes, as the plotter's own tests pin them down.
const TPixels& Line() {
  return ButtonLine();
}

TPixels LineWithin(const TRect& Area) {
  TPixels kept;
  std::copy_if(Line().begin(), Line().end(), std::inserter(kept, kept.end()),
               [&](const TPoint& p) { return Area.Contains(p.first, p.second); });
  return kept;
}

// "" when the picture is the button face everywhere outside Skip (the button, and what lies over
// the window) except exactly the Black pixels, which are black; else what differs, briefly.
std::string Differences(const TImage& Picture, const TPixels& Black,
                        const std::vector<TRect>& Skip) {
  return PictureDifferences(Picture, Black, Skip, kBtnFace);
}

TProcess::TEnvironment WineEnvironment(const std::string& Display) {
  return {{"DISPLAY", Display},
          {"WINEPREFIX", kPrefix.string()},
          // A 64-bit Windows, which runs the 32-bit program through WoW64.
          {"WINEARCH", "win64"},
          {"WINEDEBUG", "-all"},
          // Wine reads Unix file names in the locale's character set: without a UTF-8 one (an
          // empty environment, LANG unset) it cannot open "B_ÉCOLE.EXE". English, so that
          // Wine's own words are the same whatever the user's language.
          {"LC_ALL", "C.UTF-8"},
          // No offer to install .NET or HTML engines, no menu entries in the user's home.
          {"WINEDLLOVERRIDES", "mscoree,mshtml=;winemenubuilder.exe=d"}};
}

// Runs a Wine tool to its end; its exit code, or -1 when it did not end in time.
int RunWine(std::vector<std::string> Argv, const std::string& Display, milliseconds Timeout) {
  TProcess tool(std::move(Argv), WineEnvironment(Display));
  return tool.Wait(Timeout).value_or(-1);
}

// The major version of the Wine that runs the tests ("wine-10.0 (Debian ...)"); 0 if unknown.
int WineMajorVersion() {
  static const int major = [] {
    TProcess wine({"wine", "--version"});
    if (wine.Wait(kStartTimeout) != 0) return 0;
    std::smatch m;
    const std::string out = wine.Stdout();
    return std::regex_search(out, m, std::regex(R"(^wine-(\d+)\.)")) ? std::stoi(m[1]) : 0;
  }();
  return major;
}

// Builds the prefix once; a half-built one (a test killed meanwhile) is built again.
void PreparePrefix(const std::string& Display) {
  const fs::path ready = kPrefix / "midline-ready";
  if (fs::exists(ready)) return;
  fs::remove_all(kPrefix);
  fs::create_directories(kWork);  // Wine makes the prefix, not the folders above it
  ASSERT_EQ(RunWine({"wineboot", "--init"}, Display, kPrefixTimeout), 0) << "wineboot failed";
  ASSERT_EQ(RunWine({"wine", "reg", "add", "HKCU\\Control Panel\\Colors", "/v", "ButtonFace", "/d",
                     "212 208 200", "/f"},
                    Display, kStartTimeout),
            0);
  // The registry reaches the disk when the server ends.
  ASSERT_EQ(RunWine({"wineserver", "--wait"}, Display, kStartTimeout), 0);
  std::ofstream(ready) << "built for the Wine tests\n";
}

class UnderWine : public ::testing::Test {
 public:
  explicit UnderWine(int Width = 1280, int Height = 1024) : Server(Width, Height) {}

  void SetUp() override {
    if (kExe.empty())
      GTEST_SKIP() << "no " << kArch
                   << " .exe to test: configure with -DMIDLINE_WINE_BUILD=<32-bit cross build> "
                      "or -DMIDLINE_WINE64_BUILD=<64-bit one> (./build.sh test does)";
    ASSERT_TRUE(fs::exists(kExe)) << kExe << " does not exist";
    ASSERT_NO_FATAL_FAILURE(PreparePrefix(Server.Name()));
  }

  void TearDown() override {
    Program.reset();
    if (FDensityChanged)
      RunWine({"wine", "reg", "delete", kDesktopKey, "/v", "LogPixels", "/f"}, Server.Name(),
              kStartTimeout);
    // The Wine server outlives its last program for a while, on this test's display: end it, so
    // that the next test starts clean on its own.
    if (!kExe.empty()) RunWine({"wineserver", "--kill"}, Server.Name(), kStartTimeout);
  }

  // Starts Exe under Wine; Window is the window to wait for.
  void Launch(const std::string& Exe, const std::string& Window,
              std::vector<std::string> Wine = {}) {
    std::vector<std::string> argv{"wine"};
    argv.insert(argv.end(), Wine.begin(), Wine.end());
    argv.push_back(Exe);
    Program = std::make_unique<TProcess>(argv, WineEnvironment(Server.Name()));
    Form = Display.WaitForWindow(Window, kStartTimeout);
    ASSERT_NE(Form, 0u) << "no window " << Window << "; stderr: " << Program->Stderr();
  }

  // Starts the program and waits until its window shows the empty form and its button.
  void Start(const std::string& Exe = kExe) {
    ASSERT_NO_FATAL_FAILURE(Launch(Exe, "Form1"));
    ASSERT_EQ(WaitForPicture({}), "");
    ASSERT_TRUE(xdriver::WaitUntil([&] { return ButtonDrawn(Picture()); })) << "no button";
  }

  void Press(const TRect& Button = kButton) {
    Display.Click(Form, Button.Left + Button.Width / 2, Button.Top + Button.Height / 2);
  }

  TImage Picture() { return Display.Grab(Form); }

  // The screen density of programs started after this, until the test ends.
  void SetPixelsPerInch(int Dpi) {
    FDensityChanged = true;
    ASSERT_EQ(RunWine({"wine", "reg", "add", kDesktopKey, "/v", "LogPixels", "/t", "REG_DWORD",
                       "/d", std::to_string(Dpi), "/f"},
                      Server.Name(), kStartTimeout),
              0);
  }

  // The smallest rectangle holding every pixel that is not the button face.
  static TRect Bounds(const TImage& P) {
    int left = P.Width, top = P.Height, right = -1, bottom = -1;
    for (int y = 0; y < P.Height; ++y)
      for (int x = 0; x < P.Width; ++x)
        if (P.At(x, y) != kBtnFace) {
          left = std::min(left, x), right = std::max(right, x);
          top = std::min(top, y), bottom = std::max(bottom, y);
        }
    if (right < 0) return {};
    return {left, top, right - left + 1, bottom - top + 1};
  }

  // Wine draws into the window some time after the program did: wait for the picture. A wrong
  // pixel anywhere keeps it from ever matching.
  std::string WaitForPicture(const TPixels& Black, const std::vector<TRect>& Skip = {kButton}) {
    std::string last;
    xdriver::WaitUntil([&] { return (last = Differences(Picture(), Black, Skip)).empty(); });
    return last;
  }

  // A raised button fills its place: lit along the top and left, shaded along the bottom and
  // right, and its caption dark in the middle.
  static bool ButtonDrawn(const TImage& P, const TRect& Button = kButton) {
    const int l = Button.Left, t = Button.Top, r = l + Button.Width - 1, b = t + Button.Height - 1;
    if (l < 1 || t < 1 || r >= P.Width || b >= P.Height || Button.Width < 12 || Button.Height < 12)
      return false;
    auto brightness = [&](int x, int y) {
      const std::uint32_t c = P.At(x, y);
      return (c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF);
    };
    const unsigned face = brightness(l - 1, t - 1);
    int caption = 0;
    for (int y = t + 6; y < b - 5; ++y)
      for (int x = l + 6; x < r - 5; ++x) caption += brightness(x, y) < 200;
    return brightness(l + 1, (t + b) / 2) > face && brightness((l + r) / 2, t + 1) > face &&
           brightness(r, (t + b) / 2) < face && brightness((l + r) / 2, b) < face && caption > 20;
  }

  // The error icon is a red disc; the others are yellow, blue or none.
  static bool ShowsErrorIcon(const TImage& Box) {
    return std::any_of(Box.Pixels.begin(), Box.Pixels.end(), [](std::uint32_t c) {
      return (c >> 16 & 0xFF) > 180 && (c >> 8 & 0xFF) < 80 && (c & 0xFF) < 80;
    });
  }

  // Shrinks the form to Kept's size and grows it back: Wine repaints what the shrink cut off.
  void ShrinkAndGrow(const TRect& Kept) {
    const TRect client = Display.Geometry(Form);
    Display.Resize(Form, Kept.Width, Kept.Height);
    // Wine answers the ping after it has taken the new size as the window's own.
    ASSERT_TRUE(Display.Sync(Form)) << "Wine did not answer a ping";
    Display.Resize(Form, client.Width, client.Height);
    ASSERT_TRUE(xdriver::WaitUntil([&] { return Display.Geometry(Form) == client; }));
  }

  // The first window, from the root down, that Holds; 0 if none.
  xdriver::TWindow WindowWhere(const std::function<bool(xdriver::TWindow)>& Holds) {
    std::deque<xdriver::TWindow> queue{Display.Root()};
    while (!queue.empty()) {
      const xdriver::TWindow w = queue.front();
      queue.pop_front();
      if (w != Display.Root() && Holds(w)) return w;
      ::Window root = 0, parent = 0, *children = nullptr;
      unsigned count = 0;
      if (!XQueryTree(Display.Dpy(), w, &root, &parent, &children, &count)) continue;
      queue.insert(queue.end(), children, children + count);
      if (children) XFree(children);
    }
    return 0;
  }

  // A window named Name that the window manager keeps minimised (WM_STATE Iconic); 0 if none.
  xdriver::TWindow IconicWindow(const std::string& Name) {
    return WindowWhere([&](xdriver::TWindow w) {
      const std::vector<long> state = Display.Longs(w, "WM_STATE");
      return !state.empty() && state[0] == 3 /* IconicState */ && Display.Name(w) == Name;
    });
  }

  // Whether a plain window (tests/wine/programs/PlainWindow.exe) has the X input focus after
  // being minimised and restored, or started minimised and restored, as the tests do it to the
  // form; false too when it cannot be run.
  bool PlainWindowGetsTheKeyboardBack(bool StartMinimised) {
    const std::string exe = kPrograms + "/PlainWindow.exe";
    if (kPrograms.empty() || !fs::exists(exe)) {
      std::cout << "no " << exe << " to compare with\n";
      return false;
    }
    std::vector<std::string> argv{"wine", exe};
    if (StartMinimised) argv = {"wine", "start", "/min", "/wait", "/unix", exe};
    TProcess plain(argv, WineEnvironment(Server.Name()));
    xdriver::TWindow window = 0;
    if (StartMinimised) {
      xdriver::WaitUntil([&] { return (window = IconicWindow("Plain")) != 0; }, kStartTimeout);
    } else {
      window = Display.WaitForWindow("Plain", kStartTimeout);
      if (window && xdriver::WaitUntil([&] { return Display.Focused() == window; })) {
        Display.Minimise(window);
        xdriver::WaitUntil([&] { return !Display.Viewable(window); });
      }
    }
    if (!window) return false;
    Display.Activate(window);
    xdriver::WaitUntil([&] { return Display.Viewable(window); });
    const bool focused = xdriver::WaitUntil([&] { return Display.Focused() == window; });
    Display.CloseThroughWindowManager(window);
    plain.Wait(kStartTimeout);
    return focused;
  }

  int CloseAndWait() {
    Display.Close(Form);
    return Program->Wait(kStartTimeout).value_or(-1);
  }

  xdriver::TServer Server;
  xdriver::TDisplay Display{Server.Name()};
  std::unique_ptr<TProcess> Program;
  xdriver::TWindow Form = 0;

 private:
  static constexpr const char* kDesktopKey = "HKCU\\Control Panel\\Desktop";
  bool FDensityChanged = false;
};

TEST_F(UnderWine, ShowsForm1WithItsIconAndItsButtonOnTheSystemButtonFace) {
  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_EQ(Display.Name(Form), "Form1");
  // Left, Top, Width and Height are the outer frame: the client area sits inside it with the
  // same border on the left, right and bottom, and the caption bar above.
  const TRect client = Display.Geometry(Form);
  const int border = client.Left - kFormOuter.Left;
  EXPECT_GT(border, 0);
  EXPECT_EQ(client.Width + 2 * border, kFormOuter.Width);
  EXPECT_GT(client.Top - kFormOuter.Top, border) << "no caption bar above the client area";
  EXPECT_EQ(client.Top + client.Height + border, kFormOuter.Top + kFormOuter.Height);
  EXPECT_EQ(Differences(Picture(), {}, {kButton}), "");
  EXPECT_TRUE(ButtonDrawn(Picture()));

  // The class icons, large and small, are MAINICON from the .exe's resources, each its own
  // drawing of that size; Wine hands them to X as _NET_WM_ICON, one after the other.
  const std::vector<long> icon = Display.Longs(Form, "_NET_WM_ICON");
  std::set<long> sizes;
  for (std::size_t at = 0; at + 2 <= icon.size();) {
    const long width = icon[at], height = icon[at + 1];
    ASSERT_EQ(width, height);
    ASSERT_LE(at + 2 + width * height, icon.size()) << "icon data ends early";
    const TIconImage want = DecodeIcon(*FindEmbeddedResource("MAINICON"), static_cast<int>(width));
    ASSERT_EQ(want.Width, width) << "MAINICON has no " << width << " x " << width << " image";
    int wrong = 0;
    for (std::size_t i = 0; i < want.Pixels.size(); ++i) {
      // A transparent pixel may carry any colour.
      const std::uint32_t mask = (want.Pixels[i] >> 24) ? 0xFFFFFFFF : 0xFF000000;
      wrong += (static_cast<std::uint32_t>(icon[at + 2 + i]) & mask) != (want.Pixels[i] & mask);
    }
    EXPECT_EQ(wrong, 0) << "pixels of the " << width << " x " << width
                        << " icon differ from MAINICON's";
    sizes.insert(width);
    at += 2 + static_cast<std::size_t>(width * height);
  }
  // The title bar and the task bar take the small one, Alt+Tab the large one.
  EXPECT_EQ(sizes, (std::set<long>{16, 32}));
  EXPECT_EQ(CloseAndWait(), 0);
}

// Each way of pressing the button, on a fresh program each.
TEST_F(UnderWine, EachWayOfPressingDrawsExactlyTheLine) {
  struct TCase {
    const char* Name;
    std::function<void(UnderWine&)> Press;
  };
  const std::vector<TCase> cases = {
      {"Click", [](UnderWine& t) { t.Press(); }},
      // The button has the keyboard focus from the start: the only control, tab order 0.
      {"Space",
       [](UnderWine& t) {
         t.Display.Focus(t.Form);
         t.Display.Key(XK_space);
       }},
      {"Return",
       [](UnderWine& t) {
         t.Display.Focus(t.Form);
         t.Display.Key(XK_Return);
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_NO_FATAL_FAILURE(Start());
    c.Press(*this);
    EXPECT_EQ(WaitForPicture(Line()), "");
    EXPECT_TRUE(ButtonDrawn(Picture())) << "the button stays sunken";
    EXPECT_EQ(CloseAndWait(), 0);
    EXPECT_EQ(Program->Stderr(), "");
  }
}

// Wine keeps what a window covered, so a repaint comes from shrinking the window and growing it
// back: what the shrink cut off is repainted as plain button face.
TEST_F(UnderWine, ARepaintErasesWhatItUncoveredAndAPressDrawsItAgain) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Press();
  ASSERT_EQ(WaitForPicture(Line()), "");

  const TRect kept{0, 0, 200, 150};
  ASSERT_NO_FATAL_FAILURE(ShrinkAndGrow(kept));
  const TPixels left = LineWithin(kept);
  ASSERT_GT(left.size(), 100u);
  ASSERT_LT(left.size(), Line().size() - 100);
  // Wine 10 repaints the last column and the last row of what the shrink kept as well, which
  // Windows and Wine 8 keep: under Wine 10 those two go unchecked, all else as before.
  std::vector<TRect> unchecked{kButton};
  if (WineMajorVersion() == 10) {
    unchecked.push_back({kept.Left + kept.Width - 1, kept.Top, 1, kept.Height});
    unchecked.push_back({kept.Left, kept.Top + kept.Height - 1, kept.Width, 1});
  }
  EXPECT_EQ(WaitForPicture(left, unchecked), "");
  EXPECT_TRUE(ButtonDrawn(Picture())) << "the button was not repainted";

  Press();
  EXPECT_EQ(WaitForPicture(Line()), "");
  EXPECT_EQ(CloseAndWait(), 0);
}

TEST_F(UnderWine, ClosingEndsWithZeroBeforeAndAfterPresses) {
  for (int presses : {0, 3}) {
    SCOPED_TRACE(presses);
    ASSERT_NO_FATAL_FAILURE(Start());
    for (int i = 0; i < presses; ++i) Press();
    if (presses) {
      ASSERT_EQ(WaitForPicture(Line()), "");
    }
    EXPECT_EQ(CloseAndWait(), 0);
    EXPECT_EQ(Program->Stderr(), "");
    EXPECT_EQ(Display.FindWindow("Form1"), 0u);
  }
}

// What the density rule makes of the stored layout for a font whose line is TextHeight high.
int Scaled(int Value, int TextHeight) {
  return static_cast<int>(std::lround(Value * TextHeight / 13.0));
}

// The text height the program measured, told by the button's height (25 at 13).
int TextHeightOf(const TRect& Button) {
  return static_cast<int>(std::lround(Button.Height * 13 / 25.0));
}

class WineDensity : public UnderWine, public ::testing::WithParamInterface<int> {
 public:
  WineDensity() : UnderWine(2560, 1600) {}

  // Waits for the button laid out for Dpi, all that differs from the button face: its bounds.
  // Not Before, the button as it was, where a near density's could pass for it.
  TRect WaitForButton(int Dpi, const TRect& Before = {}) {
    TRect b;
    const bool drawn = xdriver::WaitUntil([&] {
      const TImage p = Picture();
      b = Bounds(p);
      return b.Width > 0 && b != Before && ButtonDrawn(p, b) &&
             std::abs(TextHeightOf(b) / 13.0 - Dpi / 96.0) <= Dpi / 96.0 * 0.2;
    });
    EXPECT_TRUE(drawn) << "no button laid out for " << Dpi << " dpi";
    return b;
  }

  // The button in the stored proportions for the text height it tells, inside the client
  // area, which the outer size Outer frames; a press at its centre draws exactly the line.
  void ExpectLaidOut(const TRect& B, const TRect& Outer) {
    const int text = TextHeightOf(B);
    EXPECT_EQ(B, (TRect{Scaled(512, text), Scaled(88, text), Scaled(75, text), Scaled(25, text)}));
    const TRect client = Display.Geometry(Form);
    const int border = client.Left - Outer.Left;
    EXPECT_GT(border, 0);
    EXPECT_NEAR(client.Width + 2 * border, Outer.Width, 1);
    EXPECT_NEAR(client.Top + client.Height + border, Outer.Top + Outer.Height, 1);
    EXPECT_LE(B.Left + B.Width, client.Width);
    EXPECT_LE(B.Top + B.Height, client.Height);
    Press(B);
    EXPECT_EQ(WaitForPicture(Line(), {B}), "");
  }
};

// The font grows by the density's ratio, the button and the form's outer size by the measured
// text height of that font over 13, whatever face Wine matches; the line stays in device pixels.
TEST_P(WineDensity, TheFormGrowsWithItsButtonAndTheLineStaysTheSamePixels) {
  const int dpi = GetParam();
  if (dpi != 96) {
    ASSERT_NO_FATAL_FAILURE(SetPixelsPerInch(dpi));
  }
  ASSERT_NO_FATAL_FAILURE(Launch(kExe, "Form1"));
  const TRect b = WaitForButton(dpi);
  const int text = TextHeightOf(b);
  ExpectLaidOut(b, {192, 114, Scaled(870, text), Scaled(640, text)});
  if (dpi == 96) {
    EXPECT_EQ(b, kButton);
  }
  EXPECT_EQ(CloseAndWait(), 0);
}

INSTANTIATE_TEST_SUITE_P(LogPixels, WineDensity, ::testing::Values(96, 120, 144, 192));

// Wine has no monitors of their own densities: the test tells the form as Windows would.
TEST_F(WineDensity, WmDpiChangedLaysTheFormOutAnewInTheSuggestedRectangle) {
  const fs::path sender = fs::path(kVersionOf).parent_path() / "DpiChanged.exe";
  if (kVersionOf.empty() || !fs::exists(sender))
    GTEST_SKIP() << "no DpiChanged.exe beside VersionOf.exe";
  ASSERT_NO_FATAL_FAILURE(Start());
  Press();
  ASSERT_EQ(WaitForPicture(Line()), "");
  auto tell = [&](int Dpi, const TRect& R) {
    TProcess send({"wine", sender.string(), std::to_string(Dpi), std::to_string(R.Left),
                   std::to_string(R.Top), std::to_string(R.Width), std::to_string(R.Height)},
                  WineEnvironment(Server.Name()));
    ASSERT_EQ(send.Wait(kStartTimeout), 0) << send.Stderr();
  };
  const TRect suggested{100, 50, 1800, 1300};
  ASSERT_NO_FATAL_FAILURE(tell(192, suggested));
  TRect b = WaitForButton(192);
  EXPECT_EQ(WaitForPicture({}, {b}), "") << "the line was not erased";
  ExpectLaidOut(b, suggested);
  // Back to 96: exactly the stored layout, in the rectangle suggested.
  ASSERT_NO_FATAL_FAILURE(tell(96, kFormOuter));
  b = WaitForButton(96);
  EXPECT_EQ(b, kButton);
  EXPECT_EQ(WaitForPicture({}, {b}), "") << "the line was not erased";
  ExpectLaidOut(b, kFormOuter);
  EXPECT_EQ(CloseAndWait(), 0);
  EXPECT_EQ(Program->Stderr(), "");
}

// Windows asks the form for its size at the new density before it tells the change, and the
// rectangle it then suggests has that size: the size is the core's, from the stored layout
// wherever the form is now, and the form told the change in it is laid out as at start-up.
TEST_F(WineDensity, WmGetDpiScaledSizeAnswersTheCoresSizeAndTheChangeInItLaysTheFormOut) {
  const fs::path sender = fs::path(kVersionOf).parent_path() / "DpiChanged.exe";
  if (kVersionOf.empty() || !fs::exists(sender))
    GTEST_SKIP() << "no DpiChanged.exe beside VersionOf.exe";
  ASSERT_NO_FATAL_FAILURE(Start());
  Press();
  ASSERT_EQ(WaitForPicture(Line()), "");
  auto send = [&](std::vector<std::string> Args) {
    Args.insert(Args.begin(), {"wine", sender.string()});
    TProcess sent(std::move(Args), WineEnvironment(Server.Name()));
    EXPECT_EQ(sent.Wait(kStartTimeout), 0) << sent.Stderr();
    return sent.Stdout();
  };
  // The answer, "TRUE WIDTH HEIGHT" or "FALSE", as a size at 0, 0: empty for FALSE.
  auto ask = [&](int Dpi) {
    std::istringstream answer(send({std::to_string(Dpi)}));
    std::string told;
    TRect size;
    answer >> told;
    if (told == "TRUE") answer >> size.Width >> size.Height;
    EXPECT_TRUE(told == "FALSE" || (told == "TRUE" && answer)) << "answered " << answer.str();
    return size;
  };
  const TRect client = Display.Geometry(Form);
  const std::vector<int> densities{120, 144, 192, 120, 96};
  std::map<int, TRect> asked;
  for (int dpi : densities) {
    asked[dpi] = ask(dpi);
    ASSERT_GT(asked[dpi].Width, 0) << "no size at " << dpi;
  }
  EXPECT_EQ(asked[96], (TRect{0, 0, kFormOuter.Width, kFormOuter.Height}));
  EXPECT_EQ(ask(0), TRect{}) << "no density, and still a size";
  // Asking applied nothing: the form, its button and the line as they were.
  EXPECT_EQ(Display.Geometry(Form), client);
  EXPECT_EQ(WaitForPicture(Line()), "");
  EXPECT_TRUE(ButtonDrawn(Picture()));

  TRect b = kButton;
  for (int dpi : densities) {
    SCOPED_TRACE(dpi);
    // Asked again at another density, the same size: each from the stored layout.
    const TRect size = ask(dpi);
    ASSERT_EQ(size, asked[dpi]);
    const TRect suggested{100, 50, size.Width, size.Height};
    send({std::to_string(dpi), std::to_string(suggested.Left), std::to_string(suggested.Top),
          std::to_string(suggested.Width), std::to_string(suggested.Height)});
    b = WaitForButton(dpi, b);
    const int text = TextHeightOf(b);
    EXPECT_EQ(size, (TRect{0, 0, Scaled(870, text), Scaled(640, text)}));
    EXPECT_EQ(WaitForPicture({}, {b}), "") << "the line was not erased";
    ExpectLaidOut(b, suggested);
    if (dpi == 96) {
      EXPECT_EQ(b, kButton);
    }
  }
  EXPECT_EQ(CloseAndWait(), 0);
  EXPECT_EQ(Program->Stderr(), "");
}

// The manifest in the .exe's resources makes it per-monitor aware, so Windows never stretches
// the window as a bitmap: version 2 where the system has it, version 1 or system-wide before.
TEST(Manifest, DeclaresPerMonitorAwareness) {
  if (kExe.empty()) GTEST_SKIP() << "no .exe to test";
  std::ifstream in(kExe, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  const std::size_t begin = bytes.find("<?xml");
  const std::size_t end = bytes.find("</assembly>", begin);
  ASSERT_NE(end, std::string::npos) << "no manifest in " << kExe;
  const std::string manifest = bytes.substr(begin, end - begin);
  EXPECT_NE(manifest.find("<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/"
                          "WindowsSettings\">PerMonitorV2, PerMonitor</dpiAwareness>"),
            std::string::npos)
      << manifest;
  EXPECT_NE(manifest.find("<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/"
                          "WindowsSettings\">true/pm</dpiAware>"),
            std::string::npos)
      << manifest;
}

// Started maximised, as a shortcut may ask (the start-up information), the form fills the screen;
// a window manager is what makes the size real on X.
TEST_F(UnderWine, AMaximisedStartFillsTheScreen) {
  Server.StartWindowManager();
  ASSERT_NO_FATAL_FAILURE(Launch(kExe, "Form1", {"start", "/max", "/wait", "/unix"}));
  const auto fills = [&] { return Display.Outer(Form) == TRect{0, 0, 1280, 1024}; };
  EXPECT_TRUE(xdriver::WaitUntil(fills))
      << "the form is " << Display.Outer(Form).Width << " x " << Display.Outer(Form).Height;
  Display.CloseThroughWindowManager(Form);
  EXPECT_EQ(Program->Wait(kStartTimeout), 0);
}

// A minimised form gets the keyboard back when it is restored, and its button the focus: Space
// and Enter press it again without a click or Tab first. Started minimised (as a shortcut may
// ask), the same holds for its first restore.
TEST_F(UnderWine, AfterARestoreSpaceAndEnterPressTheButtonAgain) {
  Server.StartWindowManager();
  struct TCase {
    const char* Name;
    bool StartMinimised;
    unsigned long Key;
  };
  const std::vector<TCase> cases = {
      {"minimised, then Space", false, XK_space},
      {"minimised, then Enter", false, XK_Return},
      {"started minimised, then Space", true, XK_space},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.StartMinimised) {
      Program = std::make_unique<TProcess>(
          std::vector<std::string>{"wine", "start", "/min", "/wait", "/unix", kExe},
          WineEnvironment(Server.Name()));
      ASSERT_TRUE(
          xdriver::WaitUntil([&] { return (Form = IconicWindow("Form1")) != 0; }, kStartTimeout))
          << "no minimised window Form1; stderr: " << Program->Stderr();
    } else {
      ASSERT_NO_FATAL_FAILURE(Start());
      ASSERT_TRUE(xdriver::WaitUntil([&] { return Display.Focused() == Form; }));
      Display.Key(c.Key);
      ASSERT_EQ(WaitForPicture(Line()), "") << "the key before minimising did not press";
      Display.Minimise(Form);
      ASSERT_TRUE(xdriver::WaitUntil([&] { return !Display.Viewable(Form); })) << "not minimised";
    }
    Display.Activate(Form);
    ASSERT_TRUE(xdriver::WaitUntil([&] { return Display.Viewable(Form); })) << "not restored";
    bool focused = xdriver::WaitUntil([&] { return Display.Focused() == Form; });
    bool clicked = false;
    if (!focused && WineMajorVersion() == 10) {
      // Wine 10 at times gives a restored window no X input focus, whatever the window: a plain
      // one of the system's own making (PlainWindow.exe) kept it in 2 to 5 restores of 10 where
      // the form kept it in 6 to 9 (Wine's own notepad.exe, started minimised, loses it too),
      // and asking the window manager to activate it again does not always help either. The
      // keyboard reaches it once a user clicks it: a click on an empty spot of the form, which
      // presses nothing. The program's part, the button's focus for the key below, is still
      // checked; how a plain window fared under the same steps just now is said beside it.
      const bool plain = PlainWindowGetsTheKeyboardBack(c.StartMinimised);
      std::cout << c.Name << ": Wine 10 gave the restored form no X input focus (a plain window "
                << (plain ? "got it" : "neither") << "); clicking the form\n";
      Display.Activate(Form);
      xdriver::WaitUntil([&] { return Display.Viewable(Form); });
      Display.Click(Form, 700, 500);
      clicked = true;
      focused = xdriver::WaitUntil([&] { return Display.Focused() == Form; });
    }
    ASSERT_TRUE(focused) << "the restored form did not get the keyboard";
    // Wine keeps the picture over a restore: shrinking and growing erases the line beyond a
    // corner (the corner too, when the window manager has Wine repaint it all), so that what the
    // key draws shows.
    const TRect corner{0, 0, 200, 150};
    ASSERT_NO_FATAL_FAILURE(ShrinkAndGrow(corner));
    ASSERT_EQ(WaitForPicture({}, {kButton, corner}), "") << "the line outlived the repaint";
    Display.Key(c.Key);
    std::string missing = WaitForPicture(Line());
    if (!missing.empty() && clicked) {
      // After that click Wine 10 at times drops the first key (4 of 19 runs, all 32-bit)
      // though the form has the X focus and the button the focus: the same key again, with
      // nothing else done, presses it.
      std::cout << c.Name << ": Wine 10 dropped the first key after the click; pressing again\n";
      Display.Key(c.Key);
      missing = WaitForPicture(Line());
    }
    EXPECT_EQ(missing, "") << "the key after the restore did not press the button";
    Display.CloseThroughWindowManager(Form);
    EXPECT_EQ(Program->Wait(kStartTimeout), 0);
  }
}

// A failure while a press is handled is caught inside the window procedure and shown in a
// message box captioned with the program's title; what was drawn before it stays, and the form
// goes on. The test-only program's first press draws half the line and fails.
TEST_F(UnderWine, AFailingPressShowsAnErrorBoxAndTheFormGoesOn) {
  if (kFailingForm.empty())
    GTEST_SKIP() << "no FailingForm.exe: configure with the cross build folder "
                    "(./build.sh test does)";
  ASSERT_NO_FATAL_FAILURE(Start(kFailingForm));
  Press();
  const xdriver::TWindow box = Display.WaitForWindow("Failingform");
  ASSERT_NE(box, 0u) << "no message box captioned with the title";
  EXPECT_TRUE(xdriver::WaitUntil([&] { return ShowsErrorIcon(Display.Grab(box)); }));
  const auto [formLeft, formTop] = Display.RootPosition(Form);
  const TRect boxOnRoot = Display.Outer(box);
  const TRect overForm{boxOnRoot.Left - formLeft, boxOnRoot.Top - formTop, boxOnRoot.Width,
                       boxOnRoot.Height};
  // (170, 130) is the line's own first midpoint: the half is the line's first 171 columns.
  const TPixels half = LineWithin({0, 0, 171, 131});
  EXPECT_EQ(WaitForPicture(half, {kButton, overForm}), "");

  Display.Focus(box);
  Display.Key(XK_Return);
  ASSERT_TRUE(xdriver::WaitUntil([&] { return Display.FindWindow("Failingform") == 0; }));
  Press();
  EXPECT_EQ(WaitForPicture(Line()), "");
  EXPECT_EQ(CloseAndWait(), 0);
}

// A copy of the .exe whose layout resource has another name: the program cannot find TFORM1.
std::string CopyWithoutLayout(const fs::path& To) {
  std::ifstream in(kExe, std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), {}};
  // Resource names are stored in UTF-16, upper case.
  auto utf16 = [](std::string_view Text) {
    std::string wide;
    for (char c : Text) wide += {c, '\0'};
    return wide;
  };
  const std::string name = utf16("TFORM1");
  const std::size_t at = bytes.find(name);
  if (at == std::string::npos || bytes.find(name, at + 1) != std::string::npos)
    return "TFORM1 is not once in the resource names of " + kExe;
  bytes.replace(at, name.size(), utf16("TFORM0"));
  std::ofstream(To, std::ios::binary) << bytes;
  return "";
}

// The title is the program file's name, every letter after the first in lower case by the
// system's Unicode table.
TEST_F(UnderWine, AStartUpFailureShowsAnErrorBoxCaptionedWithTheTitleAndEndsWithOne) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"NoLayout.exe", "Nolayout"},
      {"B_ÉCOLE.EXE", "B_école"},
      {"ПРИВЕТ.exe", "Привет"},
  };
  for (const auto& c : cases) {
    const std::string& file = c.first;
    const std::string& title = c.second;
    SCOPED_TRACE(title);
    const fs::path broken = kWork / file;
    ASSERT_EQ(CopyWithoutLayout(broken), "");
    Program = std::make_unique<TProcess>(std::vector<std::string>{"wine", broken.string()},
                                         WineEnvironment(Server.Name()));
    const std::string line = title + ": Resource TFORM1 not found\r\n";  // a text-mode stream
    EXPECT_TRUE(xdriver::WaitUntil(
        [&] { return Program->Stderr().find(line) != std::string::npos; }, kStartTimeout))
        << Program->Stderr();
    // Wine gives X the caption in UTF-8 as _NET_WM_NAME.
    ASSERT_TRUE(xdriver::WaitUntil([&] {
      return (Form = WindowWhere([&](xdriver::TWindow w) {
                return Display.Viewable(w) && Display.Bytes(w, "_NET_WM_NAME") == title;
              })) != 0;
    })) << "no box captioned "
        << title;
    EXPECT_EQ(Display.FindWindow("Form1"), 0u);
    EXPECT_TRUE(xdriver::WaitUntil([&] { return ShowsErrorIcon(Picture()); }))
        << "no error icon in the box";
    EXPECT_TRUE(Program->Running()) << "the box must wait for the user";
    Display.Focus(Form);
    Display.Key(XK_Return);
    EXPECT_EQ(Program->Wait(kStartTimeout), 1);
  }
}

// The manifest asks for Common Controls 6.0: the button is that library's themed control, which
// the system loads into the program, of the program's architecture, from its side-by-side store
// (an unthemed button would come from user32 alone), the assembly version in its folder's name.
// Wine's loader names each module it loads, with the process that loads it. (Wine's file of the
// library carries the version resource of 5.81 whichever assembly it stands for.)
TEST_F(UnderWine, TheButtonIsTheCommonControls6One) {
  TProcess::TEnvironment env = WineEnvironment(Server.Name());
  for (auto& [name, value] : env)
    if (name == "WINEDEBUG") value = "+pid,+loaddll";
  Program = std::make_unique<TProcess>(std::vector<std::string>{"wine", kExe}, env);
  Form = Display.WaitForWindow("Form1", kStartTimeout);
  ASSERT_NE(Form, 0u) << "no window Form1; stderr: " << Program->Stderr();
  ASSERT_TRUE(xdriver::WaitUntil([&] { return ButtonDrawn(Picture()); })) << "no button";
  Press();
  EXPECT_EQ(WaitForPicture(Line()), "");
  EXPECT_EQ(CloseAndWait(), 0);

  // Lines such as 0020:0024:trace:loaddll:build_module Loaded L"C:\\windows\\...dll" at ...
  const std::regex loaded(R"re(^([0-9a-f]+):[0-9a-f]+:trace:loaddll:\w+ Loaded L"([^"]+)")re",
                          std::regex::icase);
  std::string pid;
  std::vector<std::string> comctl;  // what the program loaded as comctl32.dll
  std::istringstream lines(Program->Stderr());
  std::vector<std::pair<std::string, std::string>> modules;
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, loaded)) continue;
    std::string path = std::regex_replace(m[2].str(), std::regex(R"(\\\\)"), "\\");
    std::transform(path.begin(), path.end(), path.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (path.ends_with("\\" + fs::path(kExe).filename().string())) pid = m[1];
    modules.emplace_back(m[1], path);
  }
  ASSERT_NE(pid, "") << "Wine did not name the program's module: " << Program->Stderr();
  for (const auto& [by, path] : modules)
    if (by == pid && path.ends_with("\\comctl32.dll")) comctl.push_back(path);
  ASSERT_EQ(comctl.size(), 1u) << "the program loaded comctl32.dll " << comctl.size() << " times";
  const std::string store =
      "c:\\windows\\winsxs\\" + kArch + "_microsoft.windows.common-controls_6595b64144ccf1df_6.";
  EXPECT_TRUE(comctl[0].starts_with(store)) << comctl[0] << " is not from " << store << "...";
}

// Windows 7 is the oldest Windows the PE header names (Windows refuses a program that names a
// newer one): with Wine posing as Windows 7 for it, the program starts, draws exactly the line
// and closes with 0.
TEST_F(UnderWine, OnWindows7TheProgramRunsAsOnTheNewest) {
  const std::string key =
      "HKCU\\Software\\Wine\\AppDefaults\\" + fs::path(kExe).filename().string();
  ASSERT_EQ(RunWine({"wine", "reg", "add", key, "/v", "Version", "/d", "win7", "/f"}, Server.Name(),
                    kStartTimeout),
            0);
  ASSERT_NO_FATAL_FAILURE(Start());
  Press();
  EXPECT_EQ(WaitForPicture(Line()), "");
  EXPECT_EQ(CloseAndWait(), 0);
  EXPECT_EQ(Program->Stderr(), "");
  EXPECT_EQ(RunWine({"wine", "reg", "delete", key, "/f"}, Server.Name(), kStartTimeout), 0);
}

// What the installers leave in the prefix: the files of drive C:, the registry as Wine stores it.
using TFileTree = std::set<std::string>;
// Each key, by file and name, with its values, one "name"=value line each.
using TRegistry = std::map<std::string, std::set<std::string>>;

std::string ReadBytes(const fs::path& File) {
  std::ifstream in(File, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A path on drive C: as the Windows programs name it, in the prefix.
fs::path OnDriveC(std::string WindowsPath) {
  std::replace(WindowsPath.begin(), WindowsPath.end(), '\\', '/');
  return kPrefix / "drive_c" / WindowsPath.substr(3);
}

// A file outside the prefix as a Windows program names it: msiexec takes a leading / for an
// option.
std::string OnDriveZ(const fs::path& File) {
  std::string path = "Z:" + fs::absolute(File).string();
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

TFileTree FileTree() {
  TFileTree tree;
  const fs::path root = kPrefix / "drive_c";
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string path = fs::relative(it->path(), root).string();
    // Where any program writes and deletes as it runs.
    if (path == "windows/temp" || path.ends_with("/Temp")) {
      it.disable_recursion_pending();
      continue;
    }
    tree.insert(path);
  }
  return tree;
}

// Wine's registry files: "[key] time" starts a key, its value lines follow, a line ending in a
// backslash goes on in the next one.
TRegistry Registry() {
  TRegistry registry;
  for (const char* file : {"system.reg", "user.reg", "userdef.reg"}) {
    std::ifstream in(kPrefix / file);
    std::string key, line, pending;
    while (std::getline(in, line)) {
      if (!pending.empty()) line = pending + line.substr(line.find_first_not_of(' '));
      pending.clear();
      if (!line.empty() && line.back() == '\\') {
        pending = line.substr(0, line.size() - 1);
        continue;
      }
      if (line.starts_with("[")) {
        key = std::string(file) + ":" + line.substr(0, line.rfind(']') + 1);
        registry[key];
      } else if (line.starts_with("\"") || line.starts_with("@")) {
        registry[key].insert(line);
      }
    }
  }
  return registry;
}

// The raw value of Name among Values ("" if none): "text" for a string, dword:... for a number.
std::string Value(const std::set<std::string>& Values, const std::string& Name) {
  const std::string prefix = "\"" + Name + "\"=";
  for (const std::string& v : Values)
    if (v.starts_with(prefix)) return v.substr(prefix.size());
  return "";
}

// What each architecture's installer is called in "Installed apps" and the Start menu, and
// where it installs: both may be installed side by side.
std::string ProductNameOf(const std::string& Arch) {
  return Arch == "x86" ? "Midline (32-bit)" : "Midline (64-bit)";
}
std::string InstallDirOf(const std::string& Arch) {
  return Arch == "x86" ? "C:\\Program Files (x86)\\Midline" : "C:\\Program Files\\Midline";
}
const std::string kOtherArch = kArch == "x86" ? "amd64" : "x86";

// The "Installed apps" entries of Midline, of either architecture: their values.
std::vector<std::set<std::string>> InstalledApps(const TRegistry& Registry) {
  std::vector<std::set<std::string>> apps;
  for (const auto& [key, values] : Registry)
    if (key.find(R"(Microsoft\\Windows\\CurrentVersion\\Uninstall\\)") != std::string::npos &&
        Value(values, "DisplayName").starts_with("\"Midline"))
      apps.push_back(values);
  return apps;
}

// The entries whose DisplayName is Name.
std::vector<std::set<std::string>> InstalledApps(const TRegistry& Registry,
                                                 const std::string& Name) {
  std::vector<std::set<std::string>> apps;
  for (const std::set<std::string>& app : InstalledApps(Registry))
    if (Value(app, "DisplayName") == "\"" + Name + "\"") apps.push_back(app);
  return apps;
}

// The Start menu shortcuts of Midline, of either architecture: file name and contents.
std::map<std::string, std::string> Shortcuts() {
  std::map<std::string, std::string> links;
  for (const std::string& path : FileTree()) {
    const fs::path file(path);
    if (path.find("/Start Menu/Programs/") != std::string::npos &&
        file.filename().string().starts_with("Midline") && file.extension() == ".lnk")
      links[file.filename().string()] = ReadBytes(kPrefix / "drive_c" / path);
  }
  return links;
}

// The values the installers keep under their own registry key, in either registry view.
std::vector<std::string> ProgramKeyValues(const TRegistry& Registry) {
  std::vector<std::string> found;
  for (const auto& [key, values] : Registry)
    if (key.ends_with(R"(\\midline])"))
      for (const std::string& v : values) found.push_back(key + " " + v);
  return found;
}

// What differs between two registries, one line each, leaving out what Windows Installer keeps
// for itself (its bookkeeping keys, once made, stay as empty keys) and the device data that Wine
// rewrites at each start: Wine 8 saves it under CurrentControlSet, Wine 10 under the key that
// names, ControlSet001 (a display adapter's DriverDateData, for one); and the network cards,
// which Wine 8 lists once at the first starts of a new prefix and takes away again.
std::vector<std::string> RegistryChanges(const TRegistry& Before, const TRegistry& After) {
  auto wines = [](const std::string& Key) {
    return Key.find(R"(System\\CurrentControlSet\\)") != std::string::npos ||
           Key.find(R"(System\\ControlSet001\\)") != std::string::npos ||
           Key.find(R"(CurrentVersion\\NetworkCards)") != std::string::npos;
  };
  std::vector<std::string> changes;
  for (const auto& [key, values] : After) {
    const auto was = Before.find(key);
    if (was == Before.end()) {
      const bool bookkeeping =
          key.find(R"(\\Installer\\)") != std::string::npos || key.ends_with(R"(\\Installer])");
      if (!(bookkeeping && values.empty())) changes.push_back("added " + key);
    } else if (was->second != values && !wines(key)) {
      changes.push_back("changed " + key);
    }
  }
  for (const auto& [key, values] : Before)
    if (!After.count(key) && !wines(key)) changes.push_back("removed " + key);
  return changes;
}

class Installer : public UnderWine {
 public:
  void SetUp() override {
    UnderWine::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (kMsi.empty() || kOlderMsi.empty())
      GTEST_SKIP() << "no installers: configure with the cross build folder (./build.sh test does)";
    for (const std::string& msi : {kMsi, kOlderMsi, kRebuiltMsi})
      ASSERT_TRUE(fs::exists(msi)) << msi << " does not exist";
    // A run that stopped half-way may have left some installed.
    if (!InstalledApps(Registry()).empty())
      for (const std::string& msi : {kMsi, kOlderMsi, kRebuiltMsi, kOtherMsi})
        if (!msi.empty()) Msiexec("/x", msi);
    FilesBefore = FileTree();
    RegistryBefore = Registry();
  }

  // msiexec Action Msi /qn, to its end and the registry's on the disk; its exit code.
  int Msiexec(const std::string& Action, const std::string& Msi) {
    const int code =
        RunWine({"wine", "msiexec", Action, OnDriveZ(Msi), "/qn"}, Server.Name(), kPrefixTimeout);
    RunWine({"wineserver", "--wait"}, Server.Name(), kStartTimeout);
    return code;
  }

  // Where the installer puts the program: Program Files of the program's own architecture.
  static std::string InstallDir() { return InstallDirOf(kArch); }

  // Nothing of any installer is left: the files and the registry are as before the test.
  void ExpectNoTrace() {
    // Windows Installer's own cache folder stays, empty, once made.
    TFileTree filesAfter = FileTree();
    if (!FilesBefore.count("windows/Installer") &&
        fs::is_empty(kPrefix / "drive_c/windows/Installer"))
      filesAfter.erase("windows/Installer");
    std::vector<std::string> changed;
    std::set_symmetric_difference(FilesBefore.begin(), FilesBefore.end(), filesAfter.begin(),
                                  filesAfter.end(), std::back_inserter(changed));
    EXPECT_EQ(changed, std::vector<std::string>{}) << "files or folders differ after the uninstall";
    EXPECT_EQ(RegistryChanges(RegistryBefore, Registry()), std::vector<std::string>{});
  }

  TFileTree FilesBefore;
  TRegistry RegistryBefore;
};

TEST_F(Installer, InstallsIntoProgramFilesWithAShortcutAndAnEntryAndUninstallsWithoutATrace) {
  ASSERT_EQ(Msiexec("/i", kMsi), 0);

  // The program, its readme and its licence, nothing else.
  const fs::path dir = OnDriveC(InstallDir());
  std::set<std::string> installed;
  for (const auto& entry : fs::directory_iterator(dir)) installed.insert(entry.path().filename());
  EXPECT_EQ(installed, (std::set<std::string>{"LICENSE.txt", "README.txt", "midline.exe"}));
  EXPECT_TRUE(ReadBytes(dir / "midline.exe") == ReadBytes(kExe)) << "not the midline.exe built";

  // One shortcut in a Start menu, named with the architecture, to the installed program, with
  // the program's icon (the installer's copy of it).
  const std::map<std::string, std::string> shortcuts = Shortcuts();
  ASSERT_EQ(shortcuts.size(), 1u) << "no single Start menu shortcut";
  EXPECT_EQ(shortcuts.begin()->first, ProductNameOf(kArch) + ".lnk");
  const std::string& link = shortcuts.begin()->second;
  EXPECT_NE(link.find(InstallDir() + "\\midline.exe"), std::string::npos)
      << "the shortcut does not name " << InstallDir() << "\\midline.exe";

  // One entry in "Installed apps": name with the architecture, version, publisher, size, where
  // it is, where to read about it and get help, and the icon.
  const TRegistry registry = Registry();
  const std::vector<std::set<std::string>> apps = InstalledApps(registry);
  ASSERT_EQ(apps.size(), 1u);
  EXPECT_EQ(Value(apps[0], "DisplayName"), "\"" + ProductNameOf(kArch) + "\"");
  EXPECT_EQ(Value(apps[0], "DisplayVersion"), "\"" MIDLINE_MSI_VERSION "\"");
  EXPECT_EQ(Value(apps[0], "Publisher"), "\"" MIDLINE_COMPANY "\"");
  const std::string size = Value(apps[0], "Size");
  EXPECT_GE(std::atoi(size.c_str() + 1), static_cast<int>(fs::file_size(kExe) / 1024)) << size;
  // The registry files double each backslash.
  const std::string location = std::regex_replace(InstallDir(), std::regex(R"(\\)"), R"(\\)");
  EXPECT_EQ(Value(apps[0], "InstallLocation"), "\"" + location + "\\\\\"");
  EXPECT_EQ(Value(apps[0], "URLInfoAbout"), "\"" MIDLINE_HOMEPAGE "\"");
  EXPECT_EQ(Value(apps[0], "HelpLink"), "\"" MIDLINE_HELP_LINK "\"");
  std::string icon;
  for (const auto& [key, values] : registry)
    if (key.find(R"(Classes\\Installer\\Products\\)") != std::string::npos &&
        Value(values, "ProductName") == "\"" + ProductNameOf(kArch) + "\"")
      icon = Value(values, "ProductIcon");
  ASSERT_GT(icon.size(), 2u) << "no product icon";
  icon = std::regex_replace(icon.substr(1, icon.size() - 2), std::regex(R"(\\\\)"), "\\");
  EXPECT_TRUE(ReadBytes(OnDriveC(icon)) == ReadBytes(MIDLINE_ICON)) << icon << " is not MAINICON";
  std::string utf16;
  for (char c : fs::path(icon).filename().string()) utf16 += {c, '\0'};
  EXPECT_NE(link.find(utf16), std::string::npos) << "the shortcut's icon is not " << icon;

  // The installed program is the program.
  ASSERT_NO_FATAL_FAILURE(Start(InstallDir() + "\\midline.exe"));
  Press();
  EXPECT_EQ(WaitForPicture(Line()), "");
  EXPECT_EQ(CloseAndWait(), 0);
  Program.reset();

  ASSERT_EQ(Msiexec("/x", kMsi), 0);
  ExpectNoTrace();
}

// Both architectures side by side, this one first: each its own entry, shortcut and folder;
// removing this one leaves the other whole, removing that too leaves nothing.
TEST_F(Installer, BothArchitecturesInstallSideBySideAndEachUninstallsOnlyItself) {
  if (kOtherMsi.empty())
    GTEST_SKIP() << "no " << kOtherArch << " installer: configure with both cross build folders "
                 << "(./build.sh test does)";
  ASSERT_TRUE(fs::exists(kOtherMsi)) << kOtherMsi << " does not exist";
  ASSERT_EQ(Msiexec("/i", kMsi), 0);
  const std::vector<std::string> ownKey = ProgramKeyValues(Registry());
  ASSERT_EQ(Msiexec("/i", kOtherMsi), 0);

  // What each has installed, and that it is its own.
  auto expectInstalled = [&](const std::string& Arch) {
    SCOPED_TRACE(Arch);
    const TRegistry registry = Registry();
    EXPECT_EQ(InstalledApps(registry, ProductNameOf(Arch)).size(), 1u) << "no single entry";
    const std::map<std::string, std::string> shortcuts = Shortcuts();
    const auto link = shortcuts.find(ProductNameOf(Arch) + ".lnk");
    ASSERT_NE(link, shortcuts.end()) << "no shortcut " << ProductNameOf(Arch) << ".lnk";
    EXPECT_NE(link->second.find(InstallDirOf(Arch) + "\\midline.exe"), std::string::npos)
        << "the shortcut does not name " << InstallDirOf(Arch) << "\\midline.exe";
    EXPECT_TRUE(fs::exists(OnDriveC(InstallDirOf(Arch) + "\\midline.exe")));
  };
  expectInstalled(kArch);
  expectInstalled(kOtherArch);
  EXPECT_EQ(InstalledApps(Registry()).size(), 2u);
  EXPECT_EQ(Shortcuts().size(), 2u);
  const std::vector<std::string> bothKeys = ProgramKeyValues(Registry());
  EXPECT_EQ(bothKeys.size(), 2u) << "the shortcuts' registry values are not one each";

  ASSERT_EQ(Msiexec("/x", kMsi), 0);
  EXPECT_EQ(InstalledApps(Registry()).size(), 1u);
  EXPECT_EQ(Shortcuts().size(), 1u);
  expectInstalled(kOtherArch);
  EXPECT_FALSE(fs::exists(OnDriveC(InstallDir()))) << InstallDir() << " stayed";
  std::vector<std::string> otherKey;
  std::set_difference(bothKeys.begin(), bothKeys.end(), ownKey.begin(), ownKey.end(),
                      std::back_inserter(otherKey));
  EXPECT_EQ(ProgramKeyValues(Registry()), otherKey);

  ASSERT_EQ(Msiexec("/x", kOtherMsi), 0);
  ExpectNoTrace();
}

// The same installer again finds itself installed, and another build of the same version
// replaces the one installed: either way one entry, and the program of the last one.
TEST_F(Installer, TheSameVersionInstalledAgainStaysOneProduct) {
  const fs::path exe = OnDriveC(InstallDir() + "\\midline.exe");
  ASSERT_EQ(Msiexec("/i", kMsi), 0);
  ASSERT_EQ(Msiexec("/i", kMsi), 0);
  EXPECT_EQ(InstalledApps(Registry()).size(), 1u) << "the same build installed twice";

  ASSERT_EQ(Msiexec("/i", kRebuiltMsi), 0);
  const std::vector<std::set<std::string>> apps = InstalledApps(Registry());
  EXPECT_EQ(apps.size(), 1u) << "a rebuild of the same version installed beside it";
  EXPECT_TRUE(ReadBytes(exe) == ReadBytes(kFailingForm)) << "the rebuild's program is not there";
  EXPECT_EQ(Shortcuts().size(), 1u);

  ASSERT_EQ(Msiexec("/x", kRebuiltMsi), 0);
  ExpectNoTrace();
}

// Installing this version over an older one replaces it in place: one entry, this version, this
// program; uninstalling it then leaves none.
TEST_F(Installer, ANewerVersionReplacesAnOlderOneInPlace) {
  ASSERT_EQ(Msiexec("/i", kOlderMsi), 0);
  std::vector<std::set<std::string>> apps = InstalledApps(Registry());
  ASSERT_EQ(apps.size(), 1u);
  EXPECT_EQ(Value(apps[0], "DisplayVersion"), "\"0.0.1\"");
  const fs::path exe = OnDriveC(InstallDir() + "\\midline.exe");
  ASSERT_TRUE(ReadBytes(exe) == ReadBytes(kOlderProgram)) << "the older program is not installed";

  ASSERT_EQ(Msiexec("/i", kMsi), 0);
  apps = InstalledApps(Registry());
  ASSERT_EQ(apps.size(), 1u) << "the older version's entry stayed";
  EXPECT_EQ(Value(apps[0], "DisplayVersion"), "\"" MIDLINE_MSI_VERSION "\"");
  EXPECT_TRUE(ReadBytes(exe) == ReadBytes(kExe)) << "the newer program did not replace the older";

  ASSERT_EQ(Msiexec("/x", kMsi), 0);
  EXPECT_EQ(InstalledApps(Registry()).size(), 0u);
  EXPECT_FALSE(fs::exists(OnDriveC(InstallDir())));
}

// Callbacks posted to the Win32 loop run once each, in order, what they post a turn later.
TEST_F(UnderWine, PostedCallbacksRunAtTheLoopsNextIdleTurnsInOrder) {
  const fs::path posted = fs::path(kVersionOf).parent_path() / "Posted.exe";
  if (kVersionOf.empty() || !fs::exists(posted))
    GTEST_SKIP() << "no Posted.exe beside VersionOf.exe";
  TProcess program({"wine", posted.string()}, WineEnvironment(Server.Name()));
  ASSERT_EQ(program.Wait(kStartTimeout), 0) << program.Stderr();
  std::string out = program.Stdout();
  std::erase(out, '\r');
  EXPECT_EQ(out, "posted 1\nposted 2\nposted 3\n");
}

// Explorer's properties and installers read the version resource: the project's version as four
// numbers and as text, what the program is, and its own file name.
TEST_F(UnderWine, TheVersionResourceReadsBackTheProjectVersion) {
  if (kVersionOf.empty()) GTEST_SKIP() << "no VersionOf.exe: configure with the cross build folder";
  TProcess reader({"wine", kVersionOf, kExe}, WineEnvironment(Server.Name()));
  ASSERT_EQ(reader.Wait(kStartTimeout), 0) << reader.Stderr();
  std::map<std::string, std::string> values;
  std::istringstream lines(reader.Stdout());
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find('=') != std::string::npos)
      values[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
  }
  // "0.1" is 0.1.0.0 in the four numbers.
  std::string numbers = MIDLINE_VERSION;
  for (auto dots = std::count(numbers.begin(), numbers.end(), '.'); dots < 3; ++dots)
    numbers += ".0";
  EXPECT_EQ(values["FileVersion"], numbers);
  EXPECT_EQ(values["ProductVersion"], numbers);
  EXPECT_EQ(values["String.FileVersion"], MIDLINE_VERSION);
  EXPECT_EQ(values["String.ProductVersion"], MIDLINE_VERSION);
  EXPECT_EQ(values["String.OriginalFilename"], fs::path(kExe).filename().string());
  // Task Manager and "Open with" show the description as the program's name.
  EXPECT_EQ(values["String.FileDescription"], "Midline");
  EXPECT_EQ(values["String.ProductName"], "Midline");
  EXPECT_EQ(values["String.CompanyName"], MIDLINE_COMPANY);
  EXPECT_EQ(values["String.LegalCopyright"], MIDLINE_COPYRIGHT);
}

}  // namespace
