// SPDX-License-Identifier: MIT
// The application's flow on the headless backend: start-up, presses, repaints, failures, exit.
#include <new>
#include <set>
#include <string>
#include <vector>

#include "HeadlessApp.h"
#include "tests/support/PlottedLine.h"
#include "ui/Exception.h"
#include "ui/LayoutReader.h"
#include "ui/Published.h"

namespace {

// The 341 pixels of the line from (0, 0) to (340, 260), as the plotter chooses them.
const std::set<TPoint>& ExpectedLine() {
  return ButtonLine();
}

// Calling ExpectedLine ahead of the base set-up, with its result dropped, means the first request
// for the expected pixels is made before the application under test is started.
class Flow : public HeadlessApp {
 protected:
  void SetUp() override {
    ExpectedLine();
    HeadlessApp::SetUp();
  }
};

TEST_F(Flow, StartUpBuildsTheMainForm) {
  ASSERT_NE(Form1, nullptr);
  EXPECT_EQ(Application->MainForm(), Form1);
  EXPECT_EQ(Form1->Owner(), Application);
  ASSERT_NE(Form1->Button1, nullptr);
  EXPECT_EQ(Form1->Button1->Owner(), Form1);
  EXPECT_EQ(Form1->ActiveControl, Form1->Button1);
  EXPECT_TRUE(Form1->HandleAllocated());
  EXPECT_TRUE(Form1->Button1->HandleAllocated());
  EXPECT_FALSE(FormWindow().Shown) << "shown by Run, not before";
  EXPECT_EQ(FormWindow().Background, MakeRGB(240, 240, 240));
}

TEST_F(Flow, PressesDrawTheSameLineAndRepaintsEraseIt) {
  headless::Click(*Form1->Button1);
  // The plotter splits (0, 0)-(340, 260) into 340 pieces and writes both ends of each. The 339
  // inner pixels are therefore written twice and the two outer ones once: 339 * 2 + 2 = 680 writes
  // for 341 distinct pixels.
  EXPECT_EQ(FormWindow().Writes.size(), 680u);
  EXPECT_EQ(BlackPixels(), ExpectedLine());

  headless::Repaint(*Form1);
  EXPECT_TRUE(BlackPixels().empty());

  // Writes keeps counting across the repaint, so the first press and these ten make 11 * 680,
  // while the set of black pixels stays that of one line.
  for (int i = 0; i < 10; ++i) headless::Click(*Form1->Button1);
  EXPECT_EQ(FormWindow().Writes.size(), 11 * 680u);
  EXPECT_EQ(BlackPixels(), ExpectedLine());
  EXPECT_TRUE(headless::ErrorBoxes().empty());
}

// The application is restarted so that the executable path is in place before start-up; the box's
// caption "Midline" is the title made from MIDLINE.EXE.
TEST_F(Flow, AFailingHandlerIsShownAndTheLoopGoesOn) {
  Stop();
  headless::Reset();
  headless::SetExecutablePath("C:\\Program Files\\MIDLINE.EXE");
  Start();
  // The failure strikes once, after 100 successful writes, which cuts the first press short. The
  // second press then runs in full, so the count is 100 + 680 and the finished line covers the
  // partial one.
  headless::FailPixelWriteAfter(100);
  headless::Post([] { headless::Click(*Form1->Button1); });
  headless::Post([] { headless::Click(*Form1->Button1); });
  Application->Run();

  ASSERT_EQ(headless::ErrorBoxes().size(), 1u);
  EXPECT_EQ(headless::ErrorBoxes()[0].Caption, "Midline");
  EXPECT_EQ(headless::ErrorBoxes()[0].Message, "Error creating window device context");
  EXPECT_EQ(FormWindow().Writes.size(), 100u + 680u) << "the pixels before the failure stay";
  EXPECT_EQ(BlackPixels(), ExpectedLine());
}

// The form is built directly, with no owner and no layout read, and so has no window behind its
// canvas. FAIL is needed because a SetPixel that quietly returned would otherwise pass the test.
TEST_F(Flow, CanvasWithoutAWindowRefusesToDraw) {
  TForm1 loose(nullptr);
  try {
    loose.Canvas()->SetPixel(0, 0, clBlack);
    FAIL() << "drew without a window";
  } catch (const EInvalidOperation& e) {
    EXPECT_STREQ(e.what(), "Canvas does not allow drawing");
  }
}

TEST_F(Flow, ShutDownReleasesEverythingAndForgetsForm1) {
  Stop();
  EXPECT_EQ(Form1, nullptr);
  Start();  // for TearDown
}

// The density is set between Stop and Start because the form is scaled while it is being created.
TEST_F(Flow, ScalesTheFormAndTheButtonButNotTheLineOnADenserScreen) {
  Stop();
  headless::Reset();
  headless::SetPixelsPerInch(120);
  Start();
  EXPECT_EQ(Form1->Font()->Height, -14);  // -11 * 120 / 96, rounded
  EXPECT_EQ(Form1->TextHeight, 17);       // as the backend measures that font
  // The button's unscaled bounds are 512, 88, 75, 25. Left, for example, becomes 512 * 17 / 13 =
  // 669.5, rounded to 670. The ratio is that of the text heights, not 120 / 96, which would give
  // 640.
  const TButton& b = *Form1->Button1;
  EXPECT_EQ(std::vector<int>({b.Left, b.Top, b.Width, b.Height}),
            std::vector<int>({670, 115, 98, 33}));  // each * 17 / 13, rounded
  // The form's size too; moved left to stay on the 1280 pixels of the screen.
  EXPECT_EQ(std::vector<int>({Form1->Left, Form1->Top, Form1->Width, Form1->Height}),
            std::vector<int>({142, 114, 1138, 837}));
  // The plotter's end points are plain pixels, so the line is expected unchanged although
  // everything around it grew.
  headless::Click(*Form1->Button1);
  EXPECT_EQ(BlackPixels(), ExpectedLine());
}

// A form that notes, for each stored property, whether the reference CreateForm fills already
// names it: handlers and code run while the layout is read may use the form's global.
class TProbeForm : public TForm {
 public:
  using TForm::TForm;
  const TFormClass* ClassInfo() const override {
    // Static, so that the pointer handed out stays valid after the call.
    static const TFormClass info{"TProbeForm", {}, {}};
    return &info;
  }
  bool SetProperty(const std::string& Name, const TValue& Value, TReader& Reader) override {
    // The note is taken before the base class applies the value, so it shows the state of the
    // reference at the moment the reader delivers each property.
    Seen.push_back(Name + (Probe == this ? " set" : " unset"));
    return TForm::SetProperty(Name, Value, Reader);
  }
  static inline TProbeForm* Probe = nullptr;
  std::vector<std::string> Seen;
};

// This test does not use the fixture, so it builds and takes down the application itself. Deleting
// the application destroys the form and must also null the reference passed to CreateForm, or
// Probe would dangle.
TEST(CreateForm, SetsTheReferenceBeforeTheLayoutIsReadAndResetsItAtShutDown) {
  headless::Reset();
  headless::SetResource("TPROBEFORM", "object Probe: TProbeForm\n  Left = 1\n  Top = 2\nend\n");
  Application = new TApplication();
  Application->CreateForm(TProbeForm::Probe);
  ASSERT_NE(TProbeForm::Probe, nullptr);
  EXPECT_EQ(TProbeForm::Probe->Seen, (std::vector<std::string>{"Left set", "Top set"}));
  delete Application;
  Application = nullptr;
  DisconnectWindowSystem();
  EXPECT_EQ(TProbeForm::Probe, nullptr);
}

TEST_F(Flow, ARefusedAllocationIsShownAsMemoryAndTheLoopGoesOn) {
  headless::Post([] {
    // Dispatch has to catch the exception itself. If it let it out, this posted function would end
    // here, the click below would not happen and no line would be drawn.
    Application->Dispatch([] { throw std::bad_alloc(); });
    headless::Click(*Form1->Button1);
  });
  Application->Run();

  ASSERT_EQ(headless::ErrorBoxes().size(), 1u);
  EXPECT_EQ(headless::ErrorBoxes()[0].Message, "Out of memory") << "not std::bad_alloc's words";
  EXPECT_EQ(BlackPixels(), ExpectedLine()) << "the next press draws";
}

// ---- whole runs through RunProgram, as the program entry makes them ----

void ProgramBody() {
  Application->Initialize();
  Application->CreateForm(Form1);
  Application->Run();
}

struct TRun {
  int ExitCode;
  std::string Stderr;
};

TRun RunWholeProgram() {
  ::testing::internal::CaptureStderr();
  // The exit code is stored first, so the captured text is read only after RunProgram has finished
  // and written its message.
  const int code = RunProgram(ProgramBody);
  return {code, ::testing::internal::GetCapturedStderr()};
}

TEST(Program, ClosingEndsWithZeroBeforeAndAfterPresses) {
  for (int presses : {0, 3}) {
    headless::Reset();
    // The presses are queued before the program starts. Form1 is looked up when each one runs
    // inside the loop, by which time CreateForm has set it.
    for (int i = 0; i < presses; ++i) headless::Post([] { headless::Click(*Form1->Button1); });
    headless::Post([] { headless::RequestClose(*Form1); });
    // Queued behind the close request, this must never run: closing the main form ends the loop
    // even with work still waiting.
    headless::Post([] { ADD_FAILURE() << "the loop went on after the main form closed"; });
    const TRun run = RunWholeProgram();
    EXPECT_EQ(run.ExitCode, 0) << presses << " presses";
    EXPECT_EQ(run.Stderr, "");
    EXPECT_EQ(Form1, nullptr);
    EXPECT_EQ(Application, nullptr);
  }
}

TEST(Program, StartUpFailuresEndWithOne) {
  struct TCase {
    std::string Name;
    // A plain function pointer, so the arranging lambdas cannot capture anything.
    void (*Arrange)();
    std::string Message;
    bool Box;
  };
  // Every failure goes to stderr with the "midline: " prefix. A box is expected as well, except
  // where the display itself could not be opened and there is nothing to show it on.
  const std::vector<TCase> cases = {
      {"NoDisplay", [] { headless::FailInitialize("Cannot open display ':9'"); },
       "Cannot open display ':9'", false},
      {"BadLayout",
       [] { headless::SetResource("TFORM1", "object Form1: TForm1\n  Left = x\nend\n"); },
       "Error reading TFORM1, line 2: object Form1, property Left: expected a number, got an "
       "identifier",
       true},
      {"NoLayout", [] { headless::RemoveResource("TFORM1"); }, "Resource TFORM1 not found", true},
  };
  for (const TCase& c : cases) {
    headless::Reset();
    c.Arrange();
    headless::Post([] { ADD_FAILURE() << "the loop ran after a failed start-up"; });
    const TRun run = RunWholeProgram();
    EXPECT_EQ(run.ExitCode, 1) << c.Name;
    EXPECT_EQ(run.Stderr, "midline: " + c.Message + "\n") << c.Name;
    EXPECT_EQ(Form1, nullptr) << c.Name;
    ASSERT_EQ(headless::ErrorBoxes().size(), c.Box ? 1u : 0u) << c.Name;
    if (c.Box) {
      EXPECT_EQ(headless::ErrorBoxes()[0].Message, c.Message) << c.Name;
    }
  }
}

TEST(Program, MemoryRefusedAtStartUpIsOneLineWithoutABox) {
  headless::Reset();
  headless::Post([] { ADD_FAILURE() << "the loop ran after a failed start-up"; });
  ::testing::internal::CaptureStderr();
  // The throw comes after the form exists, so a box could be shown here, unlike in the NoDisplay
  // case. Its absence is specific to running out of memory outside the loop.
  const int code = RunProgram([] {
    Application->Initialize();
    Application->CreateForm(Form1);
    throw std::bad_alloc();
  });
  EXPECT_EQ(code, 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "midline: Out of memory\n");
  EXPECT_TRUE(headless::ErrorBoxes().empty()) << "a box would need the memory that is not there";
}

TEST(Program, DefaultTitle) {
  // The title is the part after the last slash or backslash, without its last extension:
  // ReLeAsE.tar.gz loses only .gz, and the dot in the directory app.v2 does not count. A leading
  // dot starts no extension, so .hidden stays whole. The first character is kept as it is, even
  // when lower-case, and the rest is lower-cased. An invalid first byte takes that first place, so
  // the M after \xFF becomes m.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/usr/bin/midline", "midline"},
      {"C:\\Program Files\\MIDLINE.EXE", "Midline"},
      {"C:/tools/Project1.exe", "Project1"},
      {"plain", "plain"},
      {"/opt/app.v2/ReLeAsE.tar.gz", "Release.tar"},
      {"./.hidden", ".hidden"},
      {"/home/u/Élan.EXE", "Élan"},
      {"", ""},
      // Every letter after the first by the Unicode mapping, not ASCII's.
      {"/usr/bin/MIDLINÉ", "Midliné"},
      {"/usr/bin/ΑΒΓΔ", "Αβγδ"},
      {"C:\\Temp\\ПРИВЕТ.exe", "Привет"},
      {"/opt/MÜNCHEN", "München"},
      {"/opt/ŁÓDŹ", "Łódź"},
      {"C:\\B_ÉCOLE.EXE", "B_école"},
      // A sigma that ends a word is the final form, with the first letter as its context.
      {"/opt/ΟΣ", "Ος"},
      {"/opt/ΟΔΟΣ", "Οδος"},
      // The default mapping, not the Turkish one: İ keeps its dot, I gets none.
      {"/opt/DİYARBAKIR", "Di̇yarbakir"},
      // Bytes that are no UTF-8 become U+FFFD, the rest still lower-cased.
      {"/tmp/\xFFMIDLINE", "\uFFFDmidline"},
      {"/tmp/AB\xC3", "Ab\uFFFD"},
      {"/tmp/\xC3\x89"
       "COLE\xE2\x82.x",
       "École\uFFFD"},
  };
  for (const auto& [path, title] : cases) EXPECT_EQ(DefaultTitle(path), title) << path;
}

}  // namespace
