// SPDX-License-Identifier: MIT
// What the core offers around the window system: control classes that register themselves with
// the layout reader, and the loop's other clients (a callback posted for the next idle turn, a
// watched descriptor, a callback once the first frame is up), on the headless backend.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>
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

using namespace std::chrono_literals;
using TWaitFor = TWindowSystem::TWaitFor;
using TClock = std::chrono::steady_clock;

class Loop : public HeadlessApp {
 protected:
  void TearDown() override {
    for (int fd : FOpen) close(fd);
    HeadlessApp::TearDown();
  }
  // A pipe that does not block, closed after the test: {reading end, writing end}.
  std::pair<int, int> Pipe() {
    int fds[2];
    EXPECT_EQ(pipe2(fds, O_NONBLOCK), 0);
    FOpen.insert(FOpen.end(), {fds[0], fds[1]});
    return {fds[0], fds[1]};
  }
  static void Fill(int Fd) {
    static const char kBytes[4096] = {};
    while (write(Fd, kBytes, sizeof kBytes) > 0) {
    }
    ASSERT_EQ(errno, EAGAIN);
  }
  static void Drain(int Fd) {
    char bytes[4096];
    while (read(Fd, bytes, sizeof bytes) > 0) {
    }
  }

 private:
  std::vector<int> FOpen;
};

// Events are the window system's dispatch (here headless::Post); posted callbacks come only once
// none is left, each once, in order, and what they post comes a turn later.
TEST_F(Loop, PostedCallbacksRunOnceEachAtTheNextIdleTurnInTheOrderPosted) {
  std::vector<std::string> order;
  WindowSystem().Post([&] {
    order.push_back("first");
    WindowSystem().Post([&] { order.push_back("posted by the first"); });
    headless::Post([&] { order.push_back("event queued by the first"); });
  });
  WindowSystem().Post([&] { order.push_back("second"); });
  headless::Post([&] {
    WindowSystem().Post([&] { order.push_back("posted by the event"); });
    order.push_back("event");
  });
  EXPECT_TRUE(order.empty()) << "never from inside the caller";
  Application->Run();
  EXPECT_EQ(order, (std::vector<std::string>{"event", "first", "second", "posted by the event",
                                             "event queued by the first", "posted by the first"}));
}

TEST_F(Loop, AFailingPostedCallbackIsShownAndTheNextOneStillRuns) {
  bool ran = false;
  WindowSystem().Post([] { throw std::runtime_error("posted and failed"); });
  WindowSystem().Post([&] { ran = true; });
  Application->Run();
  ASSERT_EQ(headless::ErrorBoxes().size(), 1u);
  EXPECT_EQ(headless::ErrorBoxes()[0].Message, "posted and failed");
  EXPECT_TRUE(ran);
}

// A full pipe's writing end is not called while it is full; an empty pipe's reading end, waited
// on with a deadline, is called at the deadline though nothing came, and makes room.
TEST_F(Loop, AWatchedDescriptorWaitsForRoomToWriteAndADeadlineCallsWithoutReadiness) {
  const std::pair<int, int> full = Pipe();
  const int fullIn = full.first, fullOut = full.second;
  const int emptyIn = Pipe().first;
  Fill(fullOut);
  std::vector<std::string> order;
  const TClock::time_point start = TClock::now();
  const TClock::time_point deadline = start + 50ms;
  TClock::time_point calledAt{};
  // Seconds after the room was made it gives up, so that a loop that never waits to write fails.
  ASSERT_TRUE(WindowSystem().Watch(
      fullOut,
      [&] { return TWaitFor{.Readable = false, .Writable = true, .Deadline = start + 5s}; },
      [&] {
        const bool late = TClock::now() >= start + 5s;
        order.push_back(!late && write(fullOut, "x", 1) == 1 ? "room to write" : "gave up");
        WindowSystem().Unwatch(fullOut);
      }));
  ASSERT_TRUE(WindowSystem().Watch(
      emptyIn, [&] { return TWaitFor{.Readable = true, .Deadline = deadline}; },
      [&] {
        calledAt = TClock::now();
        char c;
        order.push_back(read(emptyIn, &c, 1) < 0 && errno == EAGAIN ? "deadline, nothing to read"
                                                                    : "read something");
        Drain(fullIn);
        WindowSystem().Unwatch(emptyIn);
      }));
  Application->Run();
  EXPECT_EQ(order, (std::vector<std::string>{"deadline, nothing to read", "room to write"}));
  EXPECT_GE(calledAt - start, 50ms) << "not before the deadline";
}

// What a descriptor waits for may change between waits: asked anew each time, not kept.
TEST_F(Loop, WhatAWatchedDescriptorWaitsForIsAskedAnewBeforeEachWait) {
  const std::pair<int, int> ends = Pipe();
  const int in = ends.first, out = ends.second;
  bool wantWrite = false;
  std::vector<std::string> order;
  // An empty pipe takes a write at once, but its watch asks for that only once told to.
  ASSERT_TRUE(WindowSystem().Watch(
      out, [&] { return TWaitFor{.Readable = false, .Writable = wantWrite}; },
      [&] {
        order.push_back("writable");
        WindowSystem().Unwatch(out);
        WindowSystem().Unwatch(in);
      }));
  // The other end moves its deadline each time: the first call tells, the next gives up.
  TClock::time_point next = TClock::now();
  ASSERT_TRUE(WindowSystem().Watch(
      in, [&] { return TWaitFor{.Readable = false, .Deadline = next}; },
      [&] {
        if (std::exchange(wantWrite, true)) {
          order.push_back("gave up");
          WindowSystem().Unwatch(out);
          WindowSystem().Unwatch(in);
        }
        order.push_back("told");
        next = TClock::now() + 20ms;
      }));
  Application->Run();
  EXPECT_EQ(order, (std::vector<std::string>{"told", "writable"}));
}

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
