// What the core offers around the window system: control classes that register themselves with
// the layout reader, and the loop's other clients (a watched descriptor, a callback once the first
// frame is up), on the headless backend.
#include <unistd.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "HeadlessApp.h"
#include "ui/LayoutReader.h"

namespace {

// A button class of a test's own, made by the reader by name.
class TTestButton : public TButton {
 public:
  using TButton::TButton;
};

[[maybe_unused]] const bool kRegistered =
    (RegisterControlClass("TTestButton",
                          [](TComponent* Owner) -> TControl* { return new TTestButton(Owner); }),
     true);

TEST(ControlClasses, ARegisteredClassIsMadeByName) {
  EXPECT_NE(FindControlClass("TButton"), nullptr) << "the button registers itself";
  EXPECT_EQ(FindControlClass("TNoSuchThing"), nullptr);
  TForm1 form(nullptr);
  ReadLayout(form,
             "object Form1: TForm1\n"
             "  object Button1: TTestButton\n"
             "    Caption = 'mine'\n"
             "  end\n"
             "end\n",
             "TFORM1");
  ASSERT_NE(form.Button1, nullptr);
  EXPECT_EQ(typeid(*form.Button1), typeid(TTestButton));
  EXPECT_EQ(form.Button1->Caption, "mine");
}

class Loop : public HeadlessApp {};

TEST_F(Loop, RunsWhatWaitsForTheFirstFrameOnceTheFormIsUpAndIdle) {
  std::vector<std::string> order;
  WindowSystem().AfterFirstFrame([&] { order.push_back("first frame"); });
  headless::Post([&] { order.push_back("queued"); });
  headless::Post([&] { WindowSystem().AfterFirstFrame([&] { order.push_back("later"); }); });
  EXPECT_TRUE(order.empty()) << "nothing runs before the loop";
  Application->Run();
  EXPECT_EQ(order, (std::vector<std::string>{"queued", "first frame", "later"}));
}

TEST_F(Loop, CallsAWatchedDescriptorWhenItCanBeRead) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string got;
  ASSERT_TRUE(WindowSystem().WatchReadable(fds[0], [&] {
    char c = 0;
    ASSERT_EQ(read(fds[0], &c, 1), 1);
    got += c;
    if (got.size() == 2) WindowSystem().Unwatch(fds[0]);
  }));
  headless::Post([&] { ASSERT_EQ(write(fds[1], "ab", 2), 2); });
  Application->Run();  // returns once nothing is queued or watched
  EXPECT_EQ(got, "ab");
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
