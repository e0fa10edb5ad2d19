// Under weston, which draws no frame for its clients: the program's own frame around the client
// area, a press, and closing through the frame's close button.
#include <linux/input-event-codes.h>

#include "tests/wayland/WaylandTest.h"

namespace wltest {
namespace {

// Weston places windows where it likes: the client area is found by its button's bevel.
std::optional<TRect> FindClientArea(const TImage& P) {
  for (int y = kButton.Top; y + kButton.Height < P.Height; ++y)
    for (int x = kButton.Left; x + kButton.Width < P.Width; ++x)
      if (P.At(x, y) == kWhite && P.At(x + 1, y + 1) == Rgb(227, 227, 227) &&
          P.At(x + kButton.Width - 1, y + kButton.Height - 1) == Rgb(105, 105, 105) &&
          P.At(x - 1, y) == kBtnFace)
        return TRect{x - kButton.Left, y - kButton.Top, 0, 0};
  return std::nullopt;
}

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

  // The client area: the button face from the found corner, 870 wide; above it the frame's
  // title bar, which with the client area is the layout's 640 high.
  int width = 0, height = 0, title = 0;
  while (p.At(client->Left + width, client->Top + 300) == kBtnFace) ++width;
  while (p.At(client->Left + 700, client->Top + height) == kBtnFace) ++height;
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
