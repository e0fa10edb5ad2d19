// Under weston, which draws no frame for its clients: the program's own frame around the client
// area, a press, and closing through the frame's close button.
#include <linux/input-event-codes.h>

#include "tests/wayland/WaylandTest.h"

namespace wltest {
namespace {

TEST(OnWeston, TheProgramsOwnFrameAPressAndItsCloseButton) {
  TCompositor weston(TCompositor::Weston);
  wldriver::TSeat seat(weston.Host());
  const TRect output = weston.Host().Output().Rect;
  seat.MoveTo(output.Width - 1, output.Height - 1);
  std::unique_ptr<TProcess> program = weston.Run({MIDLINE_PROGRAM});
  // Weston's own window on the sway that hosts it, and the program's window somewhere in it.
  const std::optional<TToplevel> host = wldriver::WaitForToplevel(weston.Host(), "");
  ASSERT_TRUE(host);
  std::optional<TRect> client;
  ASSERT_TRUE(xdriver::WaitUntil([&] {
    return (client = FindClientArea(weston.Screenshot(host->Content))).has_value();
  })) << program->Stderr();
  TImage p = weston.Screenshot(host->Content);
  // Weston offers no frames: libdecor draws this one through its plugin.
  EXPECT_TRUE(HasFramePlugin(program->Pid()));

  // The client area: the button face from the found corner, 870 wide; above it the frame's
  // title bar, which with the client area is the layout's 640 high.
  const int width = client->Width, height = client->Height;
  int title = 0;
  const std::uint32_t bar = p.At(client->Left + 2, client->Top - 1);
  EXPECT_NE(bar, kBtnFace) << "no frame above the client area";
  while (title < client->Top && p.At(client->Left + 2, client->Top - 1 - title) == bar) ++title;
  EXPECT_EQ(width, 870);
  EXPECT_GT(title, 10);
  EXPECT_EQ(title + height, 640) << "title bar " << title << ", client area " << height;

  // A press draws the line, exactly.
  const int left = host->Content.Left + client->Left, top = host->Content.Top + client->Top;
  seat.Click(left + kButton.Left + kButton.Width / 2, top + kButton.Top + kButton.Height / 2);
  // Weston draws its cursor into its picture: park it in a corner of weston's screen.
  seat.MoveTo(host->Content.Left + host->Content.Width - 40,
              host->Content.Top + host->Content.Height - 40);
  const TRect area{left, top, width, height};
  std::string differences;
  EXPECT_TRUE(xdriver::WaitUntil([&] {
    return (differences = Differences(weston.Screenshot(area), Line(), {kButton})).empty();
  })) << differences;

  // The close button at the right end of the title bar ends the program with 0.
  seat.Click(left + width - title / 2 - 2, top - title / 2);
  EXPECT_EQ(program->Wait(), 0) << program->Stderr();
  EXPECT_EQ(program->Stderr(), "");
}

}  // namespace
}  // namespace wltest
