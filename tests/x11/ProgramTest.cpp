// SPDX-License-Identifier: MIT
// The real program under Xvfb, without a window manager: what a person sees and what their
// presses, repaints and closing do.
#include <X11/keysym.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/support/Utf8Cases.h"
#include "tests/x11/X11Test.h"

namespace x11test {
namespace {

using xdriver::StandardFiles;
using xdriver::TProcess;

TEST_F(OnXvfb, ShowsForm1WithItsButtonOnButtonFace) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // With no window manager the window is the whole: no frame to take from it.
  EXPECT_EQ(Display.Geometry(Form), (TRect{192, 114, 870, 640}));
  EXPECT_EQ(Display.Geometry(Button), kButton);
  EXPECT_EQ(Differences(Picture(), {}), "");

  // A classic raised button: white and light grey rings lit from the top left, dark grey and
  // shadow at the bottom right, the focus dots inside, and the caption in the middle.
  const TImage b = Display.Grab(Button);
  EXPECT_EQ(b.At(0, 0), Rgb(255, 255, 255));
  EXPECT_EQ(b.At(74, 24), Rgb(105, 105, 105));
  EXPECT_EQ(b.At(1, 1), Rgb(227, 227, 227));
  EXPECT_EQ(b.At(73, 23), Rgb(160, 160, 160));
  EXPECT_EQ(b.At(3, 3), kBlack) << "focus rectangle";
  EXPECT_EQ(b.At(4, 3), kBtnFace) << "focus rectangle is dotted";
  int left = b.Width, right = -1, top = b.Height, bottom = -1;
  for (int y = 4; y < b.Height - 4; ++y)
    for (int x = 4; x < b.Width - 4; ++x)
      if (b.At(x, y) != kBtnFace) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  ASSERT_GT(right - left, 20) << "no caption";
  EXPECT_NEAR((left + right) / 2.0, 37, 2) << "caption not centred";
  EXPECT_NEAR((top + bottom) / 2.0, 12, 2) << "caption not centred";
}

// Channel by channel, how far apart two colours are.
int Distance(std::uint32_t A, std::uint32_t B) {
  int most = 0;
  for (int shift : {0, 8, 16})
    most = std::max(most, std::abs(int(A >> shift & 0xFF) - int(B >> shift & 0xFF)));
  return most;
}

// Each kind of screen a server can have by default: the form in the button face as near as the
// screen can show it, the caption readable (never a solid bar), and a press exactly the line's
// pixels in black.
TEST(Visuals, EveryClassShowsTheFaceTheCaptionAndExactlyTheBlackLine) {
  struct TCase {
    const char* Name;
    int Depth;
    std::optional<int> Class;
    int Tolerance;  // how far from the face colour the screen may be
  };
  const std::vector<TCase> cases = {
      {"PseudoColor8", 8, std::nullopt, 0},
      {"GrayScale8", 8, 1, 16},
      {"StaticGray8", 8, 0, 16},
      {"StaticColor8", 8, 2, 48},
      {"TrueColor16", 16, std::nullopt, 8},
      {"TrueColor24", 24, std::nullopt, 0},
      {"DirectColor24", 24, 5, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    xdriver::TServer server(1280, 1024, c.Depth, c.Class);
    xdriver::TDisplay display(server.Name());
    TProcess program({MIDLINE_PROGRAM}, {{"DISPLAY", server.Name()}});
    const xdriver::TWindow form = display.WaitForWindow("Form1");
    ASSERT_NE(form, 0u) << program.Stderr();
    const xdriver::TWindow button = display.FindChild(form, "Button1");
    ASSERT_NE(button, 0u);
    ASSERT_TRUE(display.Sync(form));
    const std::uint32_t face = display.Grab(form).At(600, 400);
    EXPECT_LE(Distance(face, kBtnFace), c.Tolerance) << std::hex << face;
    // The caption: some text-coloured pixels inside the bevel, and face around them.
    ASSERT_TRUE(xdriver::WaitUntil([&] {
      const TImage b = display.Grab(button);
      return b.Width > 0 && b.At(b.Width - 1, b.Height - 1) != face;
    })) << "the button is not painted";
    const TImage b = display.Grab(button);
    int text = 0, inside = 0;
    for (int y = 5; y < b.Height - 5; ++y)
      for (int x = 5; x < b.Width - 5; ++x, ++inside)
        if (Distance(b.At(x, y), face) > 64) ++text;
    EXPECT_GT(text, inside / 50) << "no caption";
    EXPECT_LT(text, inside / 3) << "the caption is a solid bar";

    display.Click(button);
    ASSERT_TRUE(display.Sync(form));
    EXPECT_EQ(Differences(display.Grab(form), Line(), {kButton}, face), "");
    display.Close(form);
    EXPECT_EQ(program.Wait(), 0);
    EXPECT_EQ(program.Stderr(), "");
  }
}

TEST_F(OnXvfb, TellsTheWindowManagerWhatItNeeds) {
  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_EQ(Display.Name(Form), "Form1");
  EXPECT_EQ(Display.Bytes(Form, "_NET_WM_NAME"), "Form1");
  EXPECT_EQ(Display.Longs(Form, "_NET_WM_PID"), std::vector<long>{Program->Pid()});
  const std::vector<long> protocols = Display.Longs(Form, "WM_PROTOCOLS");
  EXPECT_NE(std::find(protocols.begin(), protocols.end(), Display.Intern("WM_DELETE_WINDOW")),
            protocols.end());
  EXPECT_EQ(Display.Bytes(Form, "WM_CLASS"), std::string("midline\0Midline\0", 16));
  const std::vector<long> sizeHints = Display.Longs(Form, "WM_NORMAL_HINTS");
  constexpr long kUSPosition = 1;  // the first field holds the flags
  ASSERT_FALSE(sizeHints.empty());
  EXPECT_TRUE(sizeHints[0] & kUSPosition) << "Left and Top must count as the user's";
  const std::vector<long> icon = Display.Longs(Form, "_NET_WM_ICON");
  ASSERT_EQ(icon.size(), 2u + 32 * 32);
  EXPECT_EQ(icon[0], 32);
  EXPECT_EQ(icon[1], 32);
  EXPECT_TRUE(std::any_of(icon.begin() + 2, icon.end(), [](long p) {
    return (p >> 24 & 0xFF) == 0xFF;
  })) << "the icon is all transparent";
}

// Each way of pressing, and of not quite pressing, on a fresh program.
TEST_F(OnXvfb, PressesDrawExactlyTheLineAndNearMissesNothing) {
  struct TCase {
    const char* Name;
    std::function<void(OnXvfb&)> Act;
    bool Draws;
  };
  const int cx = kButton.Width / 2, cy = kButton.Height / 2;
  const std::vector<TCase> cases = {
      {"Click", [](OnXvfb& t) { t.Display.Click(t.Button); }, true},
      {"Space",
       [](OnXvfb& t) {
         t.Display.Focus(t.Form);
         t.Display.Key(XK_space);
       },
       true},
      {"Return",
       [](OnXvfb& t) {
         t.Display.Focus(t.Form);
         t.Display.Key(XK_Return);
       },
       true},
      {"DraggedOff",
       [&](OnXvfb& t) {
         t.Display.MoveTo(t.Button, cx, cy);
         t.Display.Press();
         t.Display.MoveTo(t.Button, cx, kButton.Height + 40);
         t.Display.Release();
       },
       false},
      {"DraggedOffAndBack",
       [&](OnXvfb& t) {
         t.Display.MoveTo(t.Button, cx, cy);
         t.Display.Press();
         t.Display.MoveTo(t.Button, -30, cy);
         t.Display.MoveTo(t.Button, cx, cy);
         t.Display.Release();
       },
       true},
      {"PressedBesideReleasedOn",
       [&](OnXvfb& t) {
         t.Display.MoveTo(t.Form, 400, 300);
         t.Display.Press();
         t.Display.MoveTo(t.Button, cx, cy);
         t.Display.Release();
       },
       false},
      {"RightClick", [](OnXvfb& t) { t.Display.Click(t.Button, 10, 10, 3); }, false},
      {"SpaceThenEscape",
       [](OnXvfb& t) {
         t.Display.Focus(t.Form);
         t.Display.KeyDown(XK_space);
         t.Display.Key(XK_Escape);
         t.Display.KeyUp(XK_space);
       },
       false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_NO_FATAL_FAILURE(Start());
    c.Act(*this);
    ASSERT_NO_FATAL_FAILURE(Sync());
    EXPECT_EQ(Differences(Picture(), c.Draws ? Line() : TPixels{}), "");
    EXPECT_EQ(Display.Grab(Button).At(0, 0), Rgb(255, 255, 255)) << "the button stays sunken";
    EXPECT_EQ(CloseAndWait(), 0);
    EXPECT_EQ(Program->Stderr(), "");
  }
}

TEST_F(OnXvfb, ARepaintErasesWhatItCoveredAndAPressDrawsItAgain) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Display.Click(Button);
  ASSERT_NO_FATAL_FAILURE(Sync());
  ASSERT_EQ(Differences(Picture(), Line()), "");

  const TRect covered{100, 50, 160, 150};  // over the middle of the line, away from the button
  const auto [left, top] = Display.RootPosition(Form);
  Display.Destroy(
      Display.Cover({left + covered.Left, top + covered.Top, covered.Width, covered.Height}));
  ASSERT_NO_FATAL_FAILURE(Sync());
  TPixels uncovered;
  for (const TPoint& p : Line())
    if (!covered.Contains(p.first, p.second)) uncovered.insert(p);
  ASSERT_LT(uncovered.size(), Line().size() - 100);
  EXPECT_EQ(Differences(Picture(), uncovered), "");

  Display.Click(Button);
  ASSERT_NO_FATAL_FAILURE(Sync());
  const TImage once = Picture();
  EXPECT_EQ(Differences(once, Line()), "");
  for (int i = 0; i < 10; ++i) Display.Click(Button);
  ASSERT_NO_FATAL_FAILURE(Sync());
  EXPECT_TRUE(Picture() == once) << "ten presses differ from one";
}

TEST_F(OnXvfb, ClosingEndsWithZeroBeforeAndAfterPresses) {
  for (int presses : {0, 1, 4}) {
    SCOPED_TRACE(presses);
    ASSERT_NO_FATAL_FAILURE(Start());
    for (int i = 0; i < presses; ++i) Display.Click(Button);
    EXPECT_EQ(CloseAndWait(), 0);
    EXPECT_EQ(Program->Stderr(), "");
    EXPECT_EQ(Display.FindWindow("Form1"), 0u);
  }
}

// The X error lines go to stderr, and to nothing else when it was closed at start: the
// connection must not take its descriptor, or the lines would go into the protocol stream and
// the program would hear nothing more (not even its window closed). Whatever was closed is held
// on /dev/null.
TEST_F(OnXvfb, XProtocolErrorsAreReportedAndTheProgramGoesOn) {
  struct TCase {
    const char* Name;
    const char* Closing;  // the shell's redirections
    std::vector<bool> Closed;
  };
  const std::vector<TCase> cases = {
      {"WithStandardFiles", "", {false, false, false}},
      {"StandardErrorClosed", "2>&-", {false, false, true}},
      {"AllThreeClosed", "<&- >&- 2>&-", {true, true, true}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_NO_FATAL_FAILURE(
        Start("/bin/sh", {"-c", "exec \"$0\" " + std::string(c.Closing), MIDLINE_PROGRAM}));
    const std::vector<std::string> files = StandardFiles(Program->Pid());
    for (std::size_t fd = 0; fd < c.Closed.size(); ++fd)
      if (c.Closed[fd]) {
        EXPECT_EQ(files[fd], "/dev/null") << "descriptor " << fd;
      }
    // Pull the button's window away under the program: its next paint fails at the server.
    Display.Destroy(Button);
    for (int press = 0; press < 2; ++press) {
      Display.Focus(Form);
      Display.Key(XK_space);
      ASSERT_NO_FATAL_FAILURE(Sync());
      EXPECT_EQ(Differences(Picture(), Line(), {}), "");
    }
    EXPECT_EQ(CloseAndWait(), 0);
    if (c.Closed[2]) {
      EXPECT_EQ(Program->Stderr(), "");
    } else {
      EXPECT_NE(Program->Stderr().find("midline: X error: Bad"), std::string::npos)
          << Program->Stderr();
    }
  }
}

TEST(ServerLoss, EndsTheProgramWithOneLine) {
  xdriver::TServer server;
  TProcess program({MIDLINE_PROGRAM}, {{"DISPLAY", server.Name()}});
  {
    // The test's own connection goes first: it would not survive the server either.
    xdriver::TDisplay display(server.Name());
    ASSERT_NE(display.WaitForWindow("Form1"), 0u) << program.Stderr();
  }
  server.Kill();
  const std::optional<int> code = program.Wait();
  ASSERT_TRUE(code) << "the program hangs without its server";
  EXPECT_NE(*code, 0);
  const std::string& err = program.Stderr();
  EXPECT_EQ(err.rfind("midline: lost the connection to the X server", 0), 0u) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// A TCP listener on 127.0.0.1 that takes connections and never says a word, on the first free
// display number from 100; the number, or -1.
struct TSilentServer {
  TSilentServer() {
    for (int n = 100; n < 400 && Number < 0; ++n) {
      Fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(static_cast<std::uint16_t>(6000 + n));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (bind(Fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
          listen(Fd, 8) == 0) {
        Number = n;
      } else {
        close(Fd);
      }
    }
  }
  ~TSilentServer() {
    if (Number >= 0) close(Fd);
  }
  int Fd = -1, Number = -1;
};

TEST(StartUp, WithoutAWorkingDisplayOrAnyFontSaysSoInOneLineAndEndsWithOne) {
  xdriver::TServer server;
  const std::string noFonts = ::testing::TempDir() + "/no-fonts.conf";
  std::ofstream(noFonts) << "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n";
  const TSilentServer silent;
  ASSERT_GE(silent.Number, 0) << "no free TCP port for a display";
  const std::string silentName = "127.0.0.1:" + std::to_string(silent.Number);
  struct TCase {
    const char* Name;
    std::vector<std::string> Argv;
    TProcess::TEnvironment Env;
    std::string Line;
  };
  const std::vector<TCase> cases = {
      {"NoDisplay",
       {MIDLINE_PROGRAM},
       {{"DISPLAY", std::nullopt}},
       "midline: Cannot open display: DISPLAY is not set"},
      {"NoServer",
       {MIDLINE_PROGRAM},
       {{"DISPLAY", ":9999"}},
       "midline: Cannot open display ':9999': no X server"},
      // A live server, with no such screen: the screen is what is wrong, not the server.
      {"NoSuchScreen",
       {MIDLINE_PROGRAM},
       {{"DISPLAY", server.Name() + ".7"}},
       "midline: Cannot open display '" + server.Name() +
           ".7': the X server there has no screen 7 (it has only screen 0"},
      {"SilentServer",
       {MIDLINE_PROGRAM},
       {{"DISPLAY", silentName}},
       "midline: Cannot open display '" + silentName + "': the X server there has not answered"},
      {"NoFont",
       {MIDLINE_PROGRAM},
       {{"DISPLAY", server.Name()}, {"FONTCONFIG_FILE", noFonts}},
       "midline: No font can be opened: fontconfig finds no installed font"},
      // Standard input, output, error and the connection: no file is left for the fonts.
      {"NoFileLeft",
       {"/bin/sh", "-c", "ulimit -n 4 && exec \"$0\"", MIDLINE_PROGRAM},
       {{"DISPLAY", server.Name()}},
       "midline: No font can be opened: the program may open no more files (at most 4"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The sanitizers probe memory through a pipe: without file descriptors they take every
    // object for one of a wrong type.
    if (kSanitized && c.Name == std::string("NoFileLeft")) continue;
    TProcess program(c.Argv, c.Env);
    EXPECT_EQ(program.Wait(), 1);
    const std::string& err = program.Stderr();
    EXPECT_EQ(err.rfind(c.Line, 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
}

// The program file's name goes into the top-level windows' properties, each encoded as its type
// says: WM_CLASS is Latin-1, with what Latin-1 cannot hold replaced; WM_NAME Latin-1 where the
// title fits, else UTF-8; _NET_WM_NAME valid UTF-8, bytes that are not replaced with U+FFFD.
// WM_CLASS names the instance by RESOURCE_NAME where it is set, and its class stays the
// program's whatever the file is called (the desktop entry matches a window by it).
TEST(FileNames, WindowPropertiesHoldTheNameEncodedAsTheirTypesSay) {
  struct TCase {
    const char* Name;
    std::string File;
    std::string Class;  // WM_CLASS: instance and class
    std::string Title, TitleType;
    std::string NetTitle;
    const char* Resource = nullptr;  // RESOURCE_NAME
  };
  using namespace std::string_literals;
  const std::vector<TCase> cases = {
      {"Latin1", "\u00e9cole",
       "\xe9"
       "cole\0Midline\0"s,
       "\xe9"
       "cole",
       "STRING", "\u00e9cole"},
      {"Cyrillic", "\u043f\u0440\u0438", "???\0Midline\0"s, "\u043f\u0440\u0438", "UTF8_STRING",
       "\u043f\u0440\u0438"},
      {"NotUtf8", "bad\xff\xfe", "bad??\0Midline\0"s, "bad\ufffd\ufffd", "UTF8_STRING",
       "bad\ufffd\ufffd"},
      {"ResourceName", "renamed", "pl\xf3tter\0Midline\0"s, "renamed", "STRING", "renamed",
       "pl\u00f3tter"},
  };
  xdriver::TServer server;
  xdriver::TDisplay display(server.Name());
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A copy, not a link: the program reads its name from the file it runs.
    const std::filesystem::path copy = std::filesystem::path(::testing::TempDir()) / c.File;
    std::filesystem::copy_file(MIDLINE_FAILING_FORM, copy,
                               std::filesystem::copy_options::overwrite_existing);
    // Failing at start-up, it shows a box captioned with its title before it ends.
    TProcess program(
        {copy.string(), "startup"},
        {{"DISPLAY", server.Name()},
         {"RESOURCE_NAME", c.Resource ? std::optional<std::string>(c.Resource) : std::nullopt}});
    const xdriver::TWindow box = display.WaitForWindow(c.Title);
    ASSERT_NE(box, 0u) << program.Stderr();
    EXPECT_EQ(display.Bytes(box, "WM_CLASS"), c.Class);
    EXPECT_EQ(display.TypeOf(box, "WM_CLASS"), "STRING");
    EXPECT_EQ(display.TypeOf(box, "WM_NAME"), c.TitleType);
    EXPECT_EQ(display.Bytes(box, "_NET_WM_NAME"), c.NetTitle);
    display.Close(box);
    EXPECT_EQ(program.Wait(), 1);
    std::filesystem::remove(copy);
  }
}

// A caption of any bytes is the same text in every property that holds it (and on Wayland, in
// the compositor's title): each malformed part one U+FFFD.
TEST(Captions, ReadTheSameInEveryPropertyWhateverTheBytes) {
  xdriver::TServer server;
  xdriver::TDisplay display(server.Name());
  for (const TUtf8Case& c : Utf8Cases()) {
    SCOPED_TRACE(c.Name);
    TProcess program({MIDLINE_FAILING_FORM, "caption", c.Bytes}, {{"DISPLAY", server.Name()}});
    // No case is Latin-1 beyond ASCII, so WM_NAME holds the text as UTF-8.
    const xdriver::TWindow form = display.WaitForWindow(c.Text);
    ASSERT_NE(form, 0u) << program.Stderr();
    EXPECT_EQ(display.Bytes(form, "_NET_WM_NAME"), c.Text);
    display.Close(form);
    EXPECT_EQ(program.Wait(), 0);
  }
}

// Any client may write the frame's extents, as 32-bit unsigned numbers: however large, the
// client keeps at least one pixel each way and the program goes on.
TEST_F(OnXvfb, FrameExtentsOfAnySizeLeaveAtLeastOnePixel) {
  struct TCase {
    const char* Name;
    std::vector<long> Extents;  // left, right, top, bottom
    int Width, Height;
  };
  constexpr long kMax = 0x7FFFFFFF, kAll = 0xFFFFFFFF;
  const std::vector<TCase> cases = {
      {"Plausible", {4, 6, 20, 10}, 860, 610},
      {"LargestSigned", {kMax, kMax, kMax, kMax}, 1, 1},
      {"LargestUnsigned", {kAll, 0, kAll, kAll}, 1, 1},
      {"OneSideOnly", {0, kAll, 0, 0}, 1, 640},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_NO_FATAL_FAILURE(Start());
    Display.SetLongs(Form, "_NET_FRAME_EXTENTS", "CARDINAL", c.Extents);
    ASSERT_NO_FATAL_FAILURE(Sync());
    const TRect client = Display.Geometry(Form);
    EXPECT_EQ(client.Width, c.Width);
    EXPECT_EQ(client.Height, c.Height);
    EXPECT_EQ(CloseAndWait(), 0);
    EXPECT_EQ(Program->Stderr(), "");
  }
}

}  // namespace
}  // namespace x11test
