// SPDX-License-Identifier: MIT
// The desktop's settings on Wayland, from the real settings portal (xdg-desktop-portal with its
// GTK backend) over GSettings in a private dconf, on a private session bus of the compositor's
// user, as GNOME's session has them: high contrast and a larger text at start-up and changed
// while the program runs; a portal that never answers or answers nonsense changes nothing.
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/SessionBus.h"
#include "tests/wayland/WaylandTest.h"
#include "tests/wayland/driver/GnomeShell.h"
#include "tests/wayland/driver/Mutter.h"

namespace wltest {
namespace {

using xdriver::TSessionBus;

constexpr const char* kPortal = "/usr/libexec/xdg-desktop-portal";
constexpr const char* kPortalGtk = "/usr/libexec/xdg-desktop-portal-gtk";

// Everything of the session the compositor's user runs, with GSettings in dconf (the session
// bus's own default keeps them in each process's memory) and the GNOME desktop's portals.
TProcess::TEnvironment Desktop(TProcess::TEnvironment Env) {
  std::erase_if(Env, [](const auto& E) { return E.first == "GSETTINGS_BACKEND"; });
  Env.emplace_back("GSETTINGS_BACKEND", "dconf");
  Env.emplace_back("XDG_CURRENT_DESKTOP", "GNOME");
  return Env;
}

// "" when the picture is Face everywhere outside Skip except for exactly the Black pixels.
std::string FaceDifferences(const TImage& P, const TPixels& Black, const TRect& Skip,
                            std::uint32_t Face) {
  int wrong = 0;
  std::string first;
  for (int y = 0; y < P.Height; ++y)
    for (int x = 0; x < P.Width; ++x) {
      if (x >= Skip.Left && x < Skip.Left + Skip.Width && y >= Skip.Top &&
          y < Skip.Top + Skip.Height)
        continue;
      const std::uint32_t want = Black.count({x, y}) ? kBlack : Face;
      if (P.At(x, y) == want) continue;
      if (wrong++ == 0) first = std::to_string(x) + "," + std::to_string(y);
    }
  return wrong ? std::to_string(wrong) + " pixels differ, the first at " + first : "";
}

// The raised button anywhere in the picture: the bevel's white top-left corner on the face.
TRect FindButton(const TImage& P) {
  for (int y = 1; y < P.Height; ++y)
    for (int x = 1; x < P.Width; ++x)
      if (P.At(x, y) == kWhite && P.At(x - 1, y) == kBtnFace && P.At(x, y - 1) == kBtnFace) {
        int w = 0, h = 0;
        while (x + w < P.Width && P.At(x + w, y) == kWhite) ++w;
        while (y + h < P.Height && P.At(x, y + h) == kWhite) ++h;
        return {x, y, w + 1, h + 1};
      }
  return {};
}

// The extent of what is not Face in Area of the picture: the pointer over the plain face.
TRect PointerExtent(const TImage& P, const TRect& Area, std::uint32_t Face) {
  int left = P.Width, top = P.Height, right = -1, bottom = -1;
  for (int y = Area.Top; y < Area.Top + Area.Height && y < P.Height; ++y)
    for (int x = Area.Left; x < Area.Left + Area.Width && x < P.Width; ++x)
      if (P.At(x, y) != Face)
        left = std::min(left, x), top = std::min(top, y), right = std::max(right, x),
        bottom = std::max(bottom, y);
  return right < 0 ? TRect{} : TRect{left, top, right - left + 1, bottom - top + 1};
}

// Whether the pointer at 48 is the theme's larger image of the one at 24: the theme's images at
// 48 are not exactly its 24 doubled (the shadow keeps its width).
bool IsTheLargerImage(const TRect& Large, const TRect& Small) {
  return Large.Height * 2 >= Small.Height * 3 && Large.Height <= Small.Height * 2 + 3;
}

// The client area of the program's window in its own frame in high contrast, on a screen: the
// white rectangle 870 wide whose last 616 rows are the form's face, white but for the button and
// exactly the Black pixels (of the client area), under a black bar with white text and buttons.
// Rows above Top (a shell's panel) and the pointer, parked in the screen's corner, are no part
// of it.
std::optional<TRect> HighContrastWindow(const TImage& P, const TPixels& Black = {}, int Top = 0) {
  int left = P.Width, right = -1, bottom = -1;
  for (int y = Top; y < P.Height; ++y)
    for (int x = 0; x < P.Width; ++x)
      if (P.At(x, y) == kWhite && (x < P.Width - 40 || y < P.Height - 40))
        left = std::min(left, x), right = std::max(right, x), bottom = y;
  if (right - left + 1 != 870 || bottom < 616) return std::nullopt;
  const TRect client{left, bottom - 615, 870, 616};
  for (int y = 0; y < client.Height; ++y)
    for (int x = 0; x < client.Width; ++x) {
      const bool button = x >= kButton.Left && x < kButton.Left + kButton.Width &&
                          y >= kButton.Top && y < kButton.Top + 25;
      const std::uint32_t want = Black.count({x, y}) ? kBlack : kWhite;
      if (!button && P.At(client.Left + x, client.Top + y) != want) return std::nullopt;
    }
  // The bar above: black at its left end, where no text is, with white text and buttons in it.
  int white = 0;
  for (int y = client.Top - 24; y < client.Top; ++y)
    for (int x = client.Left; x < client.Left + client.Width; ++x) white += P.At(x, y) == kWhite;
  if (P.At(client.Left + 1, client.Top - 12) != kBlack ||
      P.At(client.Left + kButton.Left, client.Top + kButton.Top) != kBlack || white <= 100)
    return std::nullopt;
  return client;
}

class OnSwayWithPortal : public OnSway {
 protected:
  void SetUp() override {
    for (const char* p : {kPortal, kPortalGtk})
      if (!std::filesystem::exists(p)) GTEST_SKIP() << p << " is not installed";
  }
  // A GSettings key set as a person sets it, with gsettings through dconf.
  void Set(const std::string& Schema, const std::string& Key, const std::string& Value) {
    ASSERT_EQ(Bus.Run({"/usr/bin/gsettings", "set", Schema, Key, Value}), 0);
  }
  // Starts the program with the session's bus and waits for its window, whatever its colours.
  void StartInSession() {
    Park();
    Program = Sway.Run({MIDLINE_PROGRAM}, Bus.Env());
    std::optional<TToplevel> form = wldriver::WaitForToplevel(Sway, "Form1", Patience);
    ASSERT_TRUE(form) << "no window Form1; stderr: " << Program->Stderr();
    Form = *form;
  }
  // The high-contrast scheme: the face white all over but the button, whose edge is black and
  // face white, and exactly the Black pixels.
  bool ShowsHighContrast(const TPixels& Black = {}) {
    const TImage p = Picture();
    if (p.Width < kButton.Left + kButton.Width) return false;
    return FaceDifferences(p, Black, kButton, kWhite).empty() &&
           p.At(kButton.Left, kButton.Top) == kBlack &&
           p.At(kButton.Left + kButton.Width / 2, kButton.Top + 2) == kWhite;
  }
  bool ShowsClassic() {
    const TImage p = Picture();
    return ShowsRaisedButton(p, kButton) && FaceDifferences(p, {}, kButton, kBtnFace).empty();
  }

  TSessionBus Bus{"",
                  [this](std::vector<std::string> Argv, const TProcess::TEnvironment& Env) {
                    return Sway.Run(std::move(Argv), Desktop(Env));
                  },
                  Sway.RuntimeDir()};
};

// Switched on before the program starts, high contrast is there once the portal has answered
// (the first frame does not wait for it); off and on again while it runs, it follows; the line
// stays exactly its pure black pixels on the white face.
TEST_F(OnSwayWithPortal, HighContrastAtStartAndLive) {
  ASSERT_NO_FATAL_FAILURE(Set("org.gnome.desktop.a11y.interface", "high-contrast", "true"));
  ASSERT_NO_FATAL_FAILURE(StartInSession());
  ASSERT_TRUE(xdriver::WaitUntil([&] { return ShowsHighContrast(); }))
      << FaceDifferences(Picture(), {}, kButton, kWhite) << "; " << Program->Stderr();
  Seat.Click(X(kButton.Left + kButton.Width / 2), Y(kButton.Top + kButton.Height / 2));
  Park();
  EXPECT_TRUE(xdriver::WaitUntil([&] { return ShowsHighContrast(Line()); }))
      << FaceDifferences(Picture(), Line(), kButton, kWhite);
  EXPECT_EQ(Line().size(), 341u);

  ASSERT_NO_FATAL_FAILURE(Set("org.gnome.desktop.a11y.interface", "high-contrast", "false"));
  EXPECT_TRUE(xdriver::WaitUntil([&] { return ShowsClassic(); }))
      << "the line is gone and the classic scheme back: "
      << FaceDifferences(Picture(), {}, kButton, kBtnFace);
  ASSERT_NO_FATAL_FAILURE(Set("org.gnome.desktop.a11y.interface", "high-contrast", "true"));
  EXPECT_TRUE(xdriver::WaitUntil([&] { return ShowsHighContrast(); }));
  EXPECT_EQ(CloseAndWait(), 0);
  EXPECT_EQ(Program->Stderr(), "");
}

// Larger text (text-scaling-factor 1.25) lays the form out as 120 dpi does on X11: the font, the
// button and the form's own size by the text heights, the line the same pixels; back at 1 the
// layout is the stored one exactly.
TEST_F(OnSwayWithPortal, LargerTextAtStartAndLive) {
  ASSERT_NO_FATAL_FAILURE(Set("org.gnome.desktop.interface", "text-scaling-factor", "1.25"));
  ASSERT_NO_FATAL_FAILURE(StartInSession());
  TRect b;
  // The button's height tells the text height, 25 at 13 (as on X11); the form follows it.
  const auto laidOutLarger = [&] {
    Refresh();
    b = FindButton(Picture());
    if (b.Width <= kButton.Width) return false;
    const double text = std::round(b.Height * 13 / 25.0);
    return std::abs(Form.Content.Width - 870 * text / 13) <= 1 &&
           std::abs(Form.Content.Height - 640 * text / 13) <= 1;
  };
  ASSERT_TRUE(xdriver::WaitUntil(laidOutLarger))
      << "the window is " << Form.Content.Width << " x " << Form.Content.Height << ", the button "
      << b.Width << " x " << b.Height << "; " << Program->Stderr();
  const int text = static_cast<int>(std::lround(b.Height * 13 / 25.0));
  EXPECT_NEAR(text / 13.0, 1.25, 0.2) << "text height " << text;
  EXPECT_EQ(b, (TRect{static_cast<int>(std::lround(512 * text / 13.0)),
                      static_cast<int>(std::lround(88 * text / 13.0)), b.Width, b.Height}));
  Seat.Click(X(b.Left + b.Width / 2), Y(b.Top + b.Height / 2));
  Park();
  EXPECT_EQ(WaitForPicture(Line(), {b}), "");

  ASSERT_NO_FATAL_FAILURE(Set("org.gnome.desktop.interface", "text-scaling-factor", "1.0"));
  EXPECT_TRUE(xdriver::WaitUntil([&] {
    Refresh();
    return Form.Content.Width == 870 && Form.Content.Height == 640 &&
           FindButton(Picture()) == kButton;
  })) << Form.Content.Width
      << " x " << Form.Content.Height;
  ClickButton();
  EXPECT_EQ(WaitForPicture(Line(), {kButton}), "");
  EXPECT_EQ(CloseAndWait(), 0);
  EXPECT_EQ(Program->Stderr(), "");
}

// A portal that owns the name and never answers (stopped), then vanishes: the window comes up
// and takes presses as without one, in the classic scheme, and goes on after the portal is gone.
TEST_F(OnSwayWithPortal, APortalThatNeverAnswersOrVanishesChangesNothing) {
  std::unique_ptr<TProcess> portal = Bus.Start({"/usr/bin/python3", MIDLINE_FAKE_PORTAL, "owner"});
  ASSERT_TRUE(xdriver::WaitUntil([&] { return portal->Stdout() == "ready\n"; }))
      << portal->Stderr();
  ASSERT_EQ(kill(portal->Pid(), SIGSTOP), 0);
  ASSERT_NO_FATAL_FAILURE(Start(MIDLINE_PROGRAM, {}, Bus.Env()));
  ClickButton();
  EXPECT_EQ(WaitForPicture(Line(), {kButton}), "");
  kill(portal->Pid(), SIGKILL);
  portal.reset();
  EXPECT_TRUE(ShowsRaisedButton(Picture(), kButton));
  Sync();
  EXPECT_EQ(WaitForPicture(Line(), {kButton}), "");
  EXPECT_EQ(CloseAndWait(), 0);
  EXPECT_EQ(Program->Stderr(), "");
}

// Values of the wrong types at start, a change sent straight to the program by another client,
// and one of the wrong type from the portal itself: none counts, the classic scheme stays. The
// portal's one good change then does.
TEST_F(OnSwayWithPortal, WhatIsNotThePortalsOrNotOfItsTypeCountsForNothing) {
  std::unique_ptr<TProcess> portal =
      Bus.Start({"/usr/bin/python3", MIDLINE_FAKE_PORTAL, "malformed"});
  ASSERT_TRUE(xdriver::WaitUntil([&] { return portal->Stdout() == "ready\n"; }))
      << portal->Stderr();
  ASSERT_NO_FATAL_FAILURE(Start(MIDLINE_PROGRAM, {}, Bus.Env()));
  ASSERT_TRUE(xdriver::WaitUntil([&] {
    return portal->Stdout().find("negatives") != std::string::npos;
  })) << portal->Stdout()
      << portal->Stderr();
  Sync();
  EXPECT_TRUE(ShowsClassic()) << FaceDifferences(Picture(), {}, kButton, kBtnFace);
  EXPECT_EQ(Form.Content.Width, 870) << "no text scale was taken";
  ASSERT_TRUE(xdriver::WaitUntil([&] {
    return portal->Stdout().find("valid") != std::string::npos;
  })) << portal->Stderr();
  EXPECT_TRUE(xdriver::WaitUntil([&] { return ShowsHighContrast(); }))
      << FaceDifferences(Picture(), {}, kButton, kWhite);
  EXPECT_EQ(CloseAndWait(), 0);
  EXPECT_EQ(Program->Stderr(), "");
}

// The pointer over the window is the user's theme at the user's size: set to 48 while the
// program runs, it is near twice as large as at 24 when it comes back over the window.
TEST_F(OnSwayWithPortal, ThePointerHasTheUsersThemeAndSize) {
  ASSERT_NO_FATAL_FAILURE(Set("org.gnome.desktop.interface", "cursor-theme", "'Adwaita'"));
  ASSERT_NO_FATAL_FAILURE(Set("org.gnome.desktop.interface", "cursor-size", "24"));
  ASSERT_NO_FATAL_FAILURE(Start(MIDLINE_PROGRAM, {}, Bus.Env()));
  // The pointer's extent over the plain face, away from the button.
  const auto extent = [&] {
    Seat.MoveTo(X(100), Y(300));
    TRect box;
    xdriver::WaitUntil([&] {
      box = PointerExtent(Picture(), {90, 290, 130, 130}, kBtnFace);
      return box.Width > 0;
    });
    return box;
  };
  // The portal's answer comes after the first frame: the first pointer may be the default's.
  ASSERT_TRUE(xdriver::WaitUntil([&] {
    Park();
    return extent().Height > 0;
  }));
  const TRect small = extent();
  Park();
  ASSERT_NO_FATAL_FAILURE(Set("org.gnome.desktop.interface", "cursor-size", "48"));
  TRect large;
  EXPECT_TRUE(xdriver::WaitUntil([&] {
    Park();
    large = extent();
    return IsTheLargerImage(large, small);
  })) << small.Width
      << " x " << small.Height << " at 24, " << large.Width << " x " << large.Height << " at 48";
  Park();
  EXPECT_EQ(CloseAndWait(), 0);
  EXPECT_EQ(Program->Stderr(), "");
}

// Under mutter the program draws its own frame: in high contrast the title bar is the scheme's
// black with white text and white buttons edged in black, the client area white; switched off
// while the program runs, the classic navy bar and grey face come back.
TEST(OnMutterWithPortal, TheProgramsOwnFrameTakesTheHighContrastColours) {
  for (const char* p : {kPortal, kPortalGtk})
    if (!std::filesystem::exists(p)) GTEST_SKIP() << p << " is not installed";
  if (std::optional<std::string> why = wldriver::TMutter::Missing()) GTEST_SKIP() << *why;
  wldriver::TMutter mutter(1280, 1024);
  TSessionBus bus{"",
                  [&](std::vector<std::string> Argv, const TProcess::TEnvironment& Env) {
                    return mutter.Run(std::move(Argv), Desktop(Env));
                  },
                  mutter.RuntimeDir()};
  ASSERT_EQ(bus.Run({"/usr/bin/gsettings", "set", "org.gnome.desktop.a11y.interface",
                     "high-contrast", "true"}),
            0);
  mutter.MoveTo(1279, 1023);
  std::unique_ptr<TProcess> program = mutter.Run({MIDLINE_PROGRAM}, bus.Env());
  TRect client;
  const auto highContrast = [&] {
    const std::optional<TRect> window = HighContrastWindow(mutter.Screen());
    if (window) client = *window;
    return window.has_value();
  };
  ASSERT_TRUE(xdriver::WaitUntil(highContrast)) << program->Stderr();

  ASSERT_EQ(bus.Run({"/usr/bin/gsettings", "set", "org.gnome.desktop.a11y.interface",
                     "high-contrast", "false"}),
            0);
  EXPECT_TRUE(xdriver::WaitUntil([&] {
    const TImage p = mutter.Screen();
    return p.At(client.Left + 1, client.Top - 12) == Rgb(0, 0, 128) &&
           p.At(client.Left + 1, client.Top + 1) == kBtnFace;
  })) << program->Stderr();
  EXPECT_EQ(program->Stderr(), "");
}

// The frame's buttons where GNOME's button layout puts them, the left in its order, a double click
// on the title that the desktop set to do nothing leaving the window as it is, and the title in
// the desktop's title font once it names one.
TEST(OnMutterWithPortal, TheFramesButtonsAndTitleClicksAreTheDesktops) {
  for (const char* p : {kPortal, kPortalGtk})
    if (!std::filesystem::exists(p)) GTEST_SKIP() << p << " is not installed";
  if (std::optional<std::string> why = wldriver::TMutter::Missing()) GTEST_SKIP() << *why;
  wldriver::TMutter mutter(1280, 1024);
  TSessionBus bus{"",
                  [&](std::vector<std::string> Argv, const TProcess::TEnvironment& Env) {
                    return mutter.Run(std::move(Argv), Desktop(Env));
                  },
                  mutter.RuntimeDir()};
  const auto set = [&](const std::string& Key, const std::string& Value) {
    return bus.Run({"/usr/bin/gsettings", "set", "org.gnome.desktop.wm.preferences", Key, Value});
  };
  ASSERT_EQ(set("button-layout", "'close,minimize,maximize:'"), 0);
  ASSERT_EQ(set("action-double-click-titlebar", "'none'"), 0);
  mutter.MoveTo(1279, 1023);
  std::unique_ptr<TProcess> program = mutter.Run({MIDLINE_PROGRAM}, bus.Env());
  constexpr std::uint32_t kNavy = Rgb(0, 0, 128);
  TRect bar;
  // Three raised buttons from the bar's left end, 22 apart, and none at its right end.
  const auto onTheLeft = [&] {
    const TImage p = mutter.Screen();
    int left = p.Width, top = p.Height, right = -1, bottom = -1;
    for (int y = 0; y < p.Height; ++y)
      for (int x = 0; x < p.Width; ++x)
        if (p.At(x, y) == kNavy)
          left = std::min(left, x), top = std::min(top, y), right = std::max(right, x),
          bottom = std::max(bottom, y);
    if (right - left + 1 != 870) return false;
    bar = {left, top, 870, bottom - top + 1};
    for (int i = 0; i < 3; ++i)
      if (p.At(bar.Left + 3 + 22 * i, bar.Top + 3) != kWhite) return false;
    return p.At(bar.Left + bar.Width - 23, bar.Top + 3) == kNavy;
  };
  ASSERT_TRUE(xdriver::WaitUntil(onTheLeft)) << program->Stderr();
  // The first at the left is close: its glyph's diagonals cross in its middle.
  const TImage p = mutter.Screen();
  EXPECT_EQ(p.At(bar.Left + 3 + 10, bar.Top + 3 + 9), kBlack);

  // A double click on the title: nothing, where by default the window would maximise.
  mutter.Click(bar.Left + 400, bar.Top + 12);
  mutter.Click(bar.Left + 400, bar.Top + 12);
  mutter.MoveTo(1279, 1023);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(onTheLeft()) << "the window changed its size";
  EXPECT_EQ(bar.Width, 870);

  // The width of the title's white text between the buttons and the bar's middle.
  const auto titleWidth = [&] {
    const TImage s = mutter.Screen();
    int left = bar.Left + bar.Width, right = bar.Left - 1;
    for (int y = bar.Top; y < bar.Top + bar.Height; ++y)
      for (int x = bar.Left + 75; x < bar.Left + 435; ++x)
        if (s.At(x, y) == kWhite) left = std::min(left, x), right = std::max(right, x);
    return right - left + 1;
  };
  const int width = titleWidth();
  EXPECT_GT(width, 10) << "no title";
  // A larger title font, set while the program runs: 19 pixels bold, the title a fifth wider at
  // least.
  ASSERT_EQ(set("titlebar-font", "'DejaVu Sans Bold 14'"), 0);
  EXPECT_TRUE(xdriver::WaitUntil([&] { return titleWidth() * 10 >= width * 12; }))
      << width << " pixels wide before, " << titleWidth() << " after";
  EXPECT_TRUE(program->Running()) << program->Stderr();
  EXPECT_EQ(program->Stderr(), "");
}

// GNOME's shell itself, nested, with the portal over dconf on a session bus of its user: the
// program draws its own frame there as under mutter.
class OnGnomeShellWithPortal : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* p : {kPortal, kPortalGtk})
      if (!std::filesystem::exists(p)) GTEST_SKIP() << p << " is not installed";
    if (std::optional<std::string> why = wldriver::TGnomeShell::Missing()) GTEST_SKIP() << *why;
    Shell =
        std::make_unique<wldriver::TGnomeShell>(std::vector<std::pair<std::string, std::string>>{});
    Bus = std::make_unique<TSessionBus>(
        "",
        [this](std::vector<std::string> Argv, const TProcess::TEnvironment& Env) {
          return Shell->Run(std::move(Argv), Desktop(Env));
        },
        Shell->RuntimeDir());
  }
  void TearDown() override {
    Program.reset();
    Bus.reset();
    Shell.reset();
  }
  void Set(const std::string& Schema, const std::string& Key, const std::string& Value) {
    ASSERT_EQ(Bus->Run({"/usr/bin/gsettings", "set", Schema, Key, Value}), 0);
  }
  void Park() { Shell->MoveTo(1279, 799); }
  void StartInSession() {
    Park();
    Program = Shell->Run({MIDLINE_PROGRAM}, Bus->Env());
  }
  // The client area under the frame's classic navy bar, the face grey at its corner.
  std::optional<TRect> ClassicWindow() {
    const TImage p = Shell->Screen();
    int left = p.Width, right = -1, bottom = -1;
    for (int y = kPanel; y < p.Height; ++y)
      for (int x = 0; x < p.Width; ++x)
        if (p.At(x, y) == kNavy) left = std::min(left, x), right = std::max(right, x), bottom = y;
    if (right - left + 1 != 870 || bottom + 616 >= p.Height) return std::nullopt;
    const TRect client{left, bottom + 1, 870, 616};
    if (p.At(client.Left + 1, client.Top + 1) != kBtnFace) return std::nullopt;
    return client;
  }

  // The shell's top panel, whose text is no part of any window.
  static constexpr int kPanel = 40;
  static constexpr std::uint32_t kNavy = Rgb(0, 0, 128);
  std::unique_ptr<wldriver::TGnomeShell> Shell;
  std::unique_ptr<TSessionBus> Bus;
  std::unique_ptr<TProcess> Program;
};

// High contrast switched on in the shell's session before the program starts, then off and on
// again while it runs: the face white, the caption black with white text, the frame's buttons
// white edged in black, the line exactly its pure black pixels; off, the classic scheme.
TEST_F(OnGnomeShellWithPortal, HighContrastAtStartAndLive) {
  ASSERT_NO_FATAL_FAILURE(Set("org.gnome.desktop.a11y.interface", "high-contrast", "true"));
  ASSERT_NO_FATAL_FAILURE(StartInSession());
  std::optional<TRect> client;
  ASSERT_TRUE(xdriver::WaitUntil([&] {
    client = HighContrastWindow(Shell->Screen(), {}, kPanel);
    return client.has_value();
  })) << Program->Stderr()
      << Shell->Stderr();
  Shell->Click(client->Left + kButton.Left + kButton.Width / 2,
               client->Top + kButton.Top + kButton.Height / 2);
  Park();
  EXPECT_TRUE(xdriver::WaitUntil([&] {
    const std::optional<TRect> now = HighContrastWindow(Shell->Screen(), Line(), kPanel);
    return now && *now == *client;
  })) << "the line is not exactly its black pixels on the white face";
  EXPECT_EQ(Line().size(), 341u);

  ASSERT_NO_FATAL_FAILURE(Set("org.gnome.desktop.a11y.interface", "high-contrast", "false"));
  EXPECT_TRUE(xdriver::WaitUntil([&] {
    const std::optional<TRect> now = ClassicWindow();
    return now && *now == *client;
  })) << Program->Stderr();
  ASSERT_NO_FATAL_FAILURE(Set("org.gnome.desktop.a11y.interface", "high-contrast", "true"));
  EXPECT_TRUE(xdriver::WaitUntil(
      [&] { return HighContrastWindow(Shell->Screen(), {}, kPanel).has_value(); }));
  EXPECT_TRUE(Program->Running());
  EXPECT_EQ(Program->Stderr(), "");
}

// The pointer over the form is the user's theme at the user's size, set to 48 while the program
// runs, as under sway.
TEST_F(OnGnomeShellWithPortal, ThePointerHasTheUsersThemeAndSize) {
  ASSERT_NO_FATAL_FAILURE(Set("org.gnome.desktop.interface", "cursor-theme", "'Adwaita'"));
  ASSERT_NO_FATAL_FAILURE(Set("org.gnome.desktop.interface", "cursor-size", "24"));
  ASSERT_NO_FATAL_FAILURE(StartInSession());
  std::optional<TRect> client;
  ASSERT_TRUE(xdriver::WaitUntil([&] {
    client = ClassicWindow();
    return client.has_value();
  })) << Program->Stderr()
      << Shell->Stderr();
  const auto extent = [&] {
    Shell->MoveTo(client->Left + 100, client->Top + 300);
    TRect box;
    xdriver::WaitUntil([&] {
      box = PointerExtent(Shell->Screen(), {client->Left + 90, client->Top + 290, 130, 130},
                          kBtnFace);
      return box.Width > 0;
    });
    return box;
  };
  ASSERT_TRUE(xdriver::WaitUntil([&] {
    Park();
    return extent().Height > 0;
  }));
  const TRect small = extent();
  Park();
  ASSERT_NO_FATAL_FAILURE(Set("org.gnome.desktop.interface", "cursor-size", "48"));
  TRect large;
  EXPECT_TRUE(xdriver::WaitUntil([&] {
    Park();
    large = extent();
    return IsTheLargerImage(large, small);
  })) << small.Width
      << " x " << small.Height << " at 24, " << large.Width << " x " << large.Height << " at 48";
  EXPECT_TRUE(Program->Running());
  EXPECT_EQ(Program->Stderr(), "");
}

}  // namespace
}  // namespace wltest
