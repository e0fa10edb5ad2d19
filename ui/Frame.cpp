// SPDX-License-Identifier: MIT
// The frame's sizes, hit rules, pointer rule and picture.
#include "ui/Frame.h"

#include <algorithm>
#include <utility>

#include "ui/Bevel.h"
#include "ui/Color.h"
#include "ui/Density.h"
#include "ui/Font.h"
#include "ui/Painter.h"

namespace {

// At 96 pixels per inch.
constexpr int kTitle = 24, kBorder = 6, kCorner = 16;
constexpr int kButtonWidth = 20, kButtonHeight = 18, kButtonGap = 2, kButtonMargin = 3;
constexpr int kTextIndent = 6, kGlyph = 8;

bool IsButton(TFramePart Part) {
  return Part == TFramePart::Close || Part == TFramePart::Maximize || Part == TFramePart::Minimize;
}

TTitleButton TitleButtonOf(TFramePart Part) {
  if (Part == TFramePart::Maximize) return TTitleButton::Maximize;
  if (Part == TFramePart::Minimize) return TTitleButton::Minimize;
  return TTitleButton::Close;
}

constexpr TFramePart kButtons[] = {TFramePart::Close, TFramePart::Maximize, TFramePart::Minimize};

// Whether a title bar button is on the left side of the layout.
bool OnLeft(const TButtonLayout& Layout, TFramePart Part) {
  return std::find(Layout.Left.begin(), Layout.Left.end(), TitleButtonOf(Part)) !=
         Layout.Left.end();
}

}  // namespace

int TFrame::Scaled(int Pixels) const {
  return ScaledLength(Pixels, FPixelsPerInch);
}

// Held between a quarter of 96 and eight times it, so 0 becomes 24. Returns whether the held value
// differs from the one before.
bool TFrame::SetPixelsPerInch(int PixelsPerInch) {
  PixelsPerInch = std::clamp(PixelsPerInch, 24, 96 * 8);
  return std::exchange(FPixelsPerInch, PixelsPerInch) != PixelsPerInch;
}

bool TFrame::SetState(const TState& State) {
  if (State == FState) return false;
  FState = State;
  return true;
}

// Compared after clamping: going from 0 to a negative width is no change and returns false.
bool TFrame::SetClientSize(int Width, int Height) {
  Width = std::clamp(Width, 0, kMaxSize), Height = std::clamp(Height, 0, kMaxSize);
  if (Width == FClientWidth && Height == FClientHeight) return false;
  FClientWidth = Width, FClientHeight = Height;
  return true;
}

bool TFrame::SetDesktop(const TDesktopSettings& Settings) {
  TButtonLayout layout = ButtonLayoutOf(Settings);
  // A box has its close button where the layout has it, and on the right where it has none: it
  // is no window to leave a person without one.
  if (FKind == Box) {
    const bool left =
        std::find(layout.Left.begin(), layout.Left.end(), TTitleButton::Close) != layout.Left.end();
    layout =
        left ? TButtonLayout{{TTitleButton::Close}, {}} : TButtonLayout{{}, {TTitleButton::Close}};
  }
  const TTitleAction doubled = TitleActionOf(Settings, TTitleClick::Double);
  const TTitleAction middle = TitleActionOf(Settings, TTitleClick::Middle);
  const TTitleAction secondary = TitleActionOf(Settings, TTitleClick::Right);
  if (layout == FLayout && doubled == FDoubleClick && middle == FMiddle &&
      secondary == FSecondary && Settings.TitleFont == FTitleFont.TitleFont)
    return false;
  FTitleFont.TitleFont = Settings.TitleFont;
  FLayout = std::move(layout);
  FDoubleClick = doubled, FMiddle = middle, FSecondary = secondary;
  // A press held on a button that moved or went is no press on it.
  FPressed = TFramePart::None, FInside = false, FTitlePressed = false;
  return true;
}

// A height of 0 in fullscreen also empties the title bar, which makes ButtonRect return no buttons
// and Paint draw nothing.
int TFrame::TitleHeight() const {
  return FState.Fullscreen ? 0 : Scaled(kTitle);
}

int TFrame::Border() const {
  const bool none = FKind == Box || FState.Fullscreen || FState.Maximized || FState.Tiled;
  return none ? 0 : Scaled(kBorder);
}

// At 96 pixels per inch a Form with a 300 by 200 client has border 6 and title 24, so its outer
// size is 312 by 236 and its client starts at (6, 30).
TSize TFrame::Outer() const {
  const int b = Border();
  return {FClientWidth + 2 * b, TitleHeight() + FClientHeight + 2 * b};
}

// Title bar and client together, without the border; HitTest measures its edges and corners from
// this rectangle.
TRect TFrame::Window() const {
  return {Border(), Border(), FClientWidth, TitleHeight() + FClientHeight};
}

TRect TFrame::TitleBar() const {
  return {Border(), Border(), FClientWidth, TitleHeight()};
}

TRect TFrame::Client() const {
  return {Border(), Border() + TitleHeight(), FClientWidth, FClientHeight};
}

TRect TFrame::ButtonRect(TFramePart Button) const {
  if (!IsButton(Button) || TitleHeight() == 0) return {};
  const TTitleButton b = TitleButtonOf(Button);
  const TRect bar = TitleBar();
  const int width = Scaled(kButtonWidth), height = Scaled(kButtonHeight);
  const int step = width + Scaled(kButtonGap), top = bar.Top + (bar.Height - height) / 2;
  // Along the left edge in the layout's order, or back from the right edge, the last one nearest
  // it. A window too narrow for its buttons keeps those that fit.
  if (auto at = std::find(FLayout.Left.begin(), FLayout.Left.end(), b); at != FLayout.Left.end()) {
    const int left = bar.Left + Scaled(kButtonMargin) + int(at - FLayout.Left.begin()) * step;
    return left + width <= bar.Left + bar.Width ? TRect{left, top, width, height} : TRect{};
  }
  const auto at = std::find(FLayout.Right.begin(), FLayout.Right.end(), b);
  if (at == FLayout.Right.end()) return {};
  const int fromRight = int(FLayout.Right.end() - at) - 1;
  const int right = bar.Left + bar.Width - Scaled(kButtonMargin) - fromRight * step;
  return right - width >= bar.Left ? TRect{right - width, top, width, height} : TRect{};
}

int TFrame::TextLeft() const {
  int left = TitleBar().Left + Scaled(kTextIndent);
  for (TFramePart b : kButtons)
    if (const TRect r = ButtonRect(b); !r.Empty() && OnLeft(FLayout, b))
      left = std::max(left, r.Left + r.Width + Scaled(kTextIndent));
  return left;
}

int TFrame::TextRight() const {
  const TRect bar = TitleBar();
  int right = bar.Left + bar.Width;
  for (TFramePart b : kButtons)
    if (const TRect r = ButtonRect(b); !r.Empty() && !OnLeft(FLayout, b))
      right = std::min(right, r.Left - Scaled(kButtonGap));
  return right;
}

TFrameResult TFrame::Action(TTitleAction Action) const {
  if (FKind == Box) return {};
  switch (Action) {
    case TTitleAction::ToggleMaximize:
      return {TFrameRequest::ToggleMaximize};
    case TTitleAction::Minimize:
      return {TFrameRequest::Minimize};
    case TTitleAction::Lower:
      return {TFrameRequest::Lower};
    case TTitleAction::Menu:
      return {TFrameRequest::WindowMenu};
    case TTitleAction::None:
      break;
  }
  return {};
}

TFramePart TFrame::HitTest(int X, int Y) const {
  const TSize outer = Outer();
  if (!TRect{0, 0, outer.Width, outer.Height}.Contains(X, Y)) return TFramePart::None;
  if (Client().Contains(X, Y)) return TFramePart::Client;
  if (TitleBar().Contains(X, Y)) {
    for (TFramePart b : kButtons)
      if (ButtonRect(b).Contains(X, Y)) return b;
    return TFramePart::Title;
  }
  // The border, its corners reaching a little along each edge.
  const TRect w = Window();
  const int corner = Scaled(kCorner);
  const bool top = Y < w.Top + corner, bottom = Y >= w.Top + w.Height - corner;
  const bool left = X < w.Left + corner, right = X >= w.Left + w.Width - corner;
  if (Y < w.Top || Y >= w.Top + w.Height) {
    const bool above = Y < w.Top;
    if (left) return above ? TFramePart::TopLeft : TFramePart::BottomLeft;
    if (right) return above ? TFramePart::TopRight : TFramePart::BottomRight;
    return above ? TFramePart::Top : TFramePart::Bottom;
  }
  if (X < w.Left)
    return top ? TFramePart::TopLeft : bottom ? TFramePart::BottomLeft : TFramePart::Left;
  return top ? TFramePart::TopRight : bottom ? TFramePart::BottomRight : TFramePart::Right;
}

TFrameResult TFrame::Press(TFrameButton Button, int X, int Y, std::uint32_t Milliseconds) {
  if (FPressed != TFramePart::None) return {};
  const TFramePart part = HitTest(X, Y);
  if (part == TFramePart::None || part == TFramePart::Client) return {};
  if (Button != TFrameButton::Primary) {
    const bool bar = part == TFramePart::Title || IsButton(part);
    // The window menu is a box's too.
    const TTitleAction action = Button == TFrameButton::Secondary ? FSecondary : FMiddle;
    if (!bar) return {};
    if (action == TTitleAction::Menu) return {TFrameRequest::WindowMenu};
    return Action(action);
  }
  if (IsButton(part)) {
    FPressed = part, FInside = true;
    FTitlePressed = false;
    return {TFrameRequest::None, TFramePart::None, true};
  }
  if (part != TFramePart::Title) {
    FTitlePressed = false;
    return {TFrameRequest::Resize, part};
  }
  // Unsigned differences: a clock that wraps between the presses still measures right.
  if (FKind == Form && FTitlePressed && Milliseconds - FTitleTime <= kDoubleClickMilliseconds) {
    FTitlePressed = false;
    // A double click that does nothing still leaves the window where the first press put it.
    const TFrameResult r = Action(FDoubleClick);
    return r.Request == TFrameRequest::None ? TFrameResult{TFrameRequest::Move} : r;
  }
  FTitlePressed = true, FTitleTime = Milliseconds;
  return {TFrameRequest::Move};
}

// Reports only when the pointer crosses the held button's edge; FInside remembers the side it was
// on last.
TFrameResult TFrame::Move(int X, int Y) {
  if (FPressed == TFramePart::None) return {};
  const bool inside = HitTest(X, Y) == FPressed;
  if (inside == FInside) return {};
  FInside = inside;
  return {TFrameRequest::None, TFramePart::None, true};
}

TFrameResult TFrame::Release(int X, int Y) {
  if (FPressed == TFramePart::None) return {};
  const TFramePart pressed = std::exchange(FPressed, TFramePart::None);
  // Tested at the release position and not taken from FInside, so a release that no Move came
  // before is still judged rightly.
  const bool click = HitTest(X, Y) == pressed;
  FInside = false;
  TFrameResult r{TFrameRequest::None, TFramePart::None, true};
  // Letting go outside the button drops its action, but the result still has its last member set
  // because the pressed state ended.
  if (!click) return r;
  if (pressed == TFramePart::Close) r.Request = TFrameRequest::Close;
  if (pressed == TFramePart::Maximize) r.Request = TFrameRequest::ToggleMaximize;
  if (pressed == TFramePart::Minimize) r.Request = TFrameRequest::Minimize;
  return r;
}

// Ends a press as Release does, but never asks for an action. Without a press it returns an empty
// result.
TFrameResult TFrame::Cancel() {
  if (std::exchange(FPressed, TFramePart::None) == TFramePart::None) return {};
  FInside = false;
  return {TFrameRequest::None, TFramePart::None, true};
}

void TFrame::PaintButton(TPainter& P, TFramePart Button) const {
  const TRect r = ButtonRect(Button);
  if (r.Empty()) return;
  const bool sunken = Sunken(Button);
  P.FillRect(r, ColorToRGB(clBtnFace));
  DrawBevel(P, r, sunken);
  // Below 48 pixels per inch Scaled(1) is 0, and the strokes would vanish without the minimum of
  // 1. A sunken button moves its glyph one pixel right and down.
  const int unit = std::max(1, Scaled(1)), g = Scaled(kGlyph), shift = sunken ? 1 : 0;
  const int x = r.Left + (r.Width - g) / 2 + shift, y = r.Top + (r.Height - g) / 2 + shift;
  const TRGB ink = ColorToRGB(clBtnText);
  switch (Button) {
    case TFramePart::Close: {
      // Two diagonals, two units thick.
      const int t = 2 * unit;
      for (int i = 0; i < g; ++i) {
        // Spreads the travel over the rows so that the last one ends at the far edge: with g 8 and
        // t 2, along runs 0, 0, 1, 2, 3, 4, 5, 6. The test for g keeps the divisor from being 0.
        const int along = g > 1 ? i * (g - t) / (g - 1) : 0;
        P.FillRect({x + along, y + i, t, 1}, ink);
        P.FillRect({x + g - t - along, y + i, t, 1}, ink);
      }
      break;
    }
    case TFramePart::Maximize:
      if (FState.Maximized) {
        // Restore: a window behind another.
        const int s = g - Scaled(3), o = g - s;
        P.FillRect({x + o, y, s, 2 * unit}, ink);
        P.FillRect({x + o + s - unit, y, unit, s}, ink);
        // The front window is drawn after the one behind and covers part of it. At 96 pixels per
        // inch s is 5 and o is 3; the next fill clears the inside to the face colour.
        P.FillRect({x, y + o, s, s}, ink);
        P.FillRect({x + unit, y + o + 2 * unit, s - 2 * unit, s - 3 * unit}, ColorToRGB(clBtnFace));
      } else {
        P.FillRect({x, y, g, g}, ink);
        // Clearing the inside leaves an outline: of an 8 by 8 square, 6 by 5 is cleared, which
        // keeps two pixels on top and one on the other sides.
        P.FillRect({x + unit, y + 2 * unit, g - 2 * unit, g - 3 * unit}, ColorToRGB(clBtnFace));
      }
      break;
    default:  // Minimize: a bar along the bottom
      P.FillRect({x, y + g - 2 * unit, g - Scaled(2), 2 * unit}, ink);
      break;
  }
}

void TFrame::Paint(TPainter& Painter, const TFont& Font, std::string_view Title) const {
  const TRect bar = TitleBar();
  if (bar.Empty()) return;
  const TSystemColors& colors = SystemColors();
  Painter.FillRect(bar,
                   colors[FState.Active ? COLOR_ACTIVECAPTION_INDEX : COLOR_INACTIVECAPTION_INDEX]);
  for (TFramePart b : kButtons) PaintButton(Painter, b);
  const int textLeft = TextLeft(), textRight = TextRight();
  TFont font;
  font.Assign(Font);
  TitleFontOf(FTitleFont, FPixelsPerInch, font);
  const TFontMetrics m = Painter.FontMetrics(font);
  const int baseline = bar.Top + (bar.Height - m.LineHeight()) / 2 + m.Ascent;
  int clipLeft = bar.Left;
  for (TFramePart b : kButtons)
    if (const TRect r = ButtonRect(b); !r.Empty() && OnLeft(FLayout, b))
      clipLeft = std::max(clipLeft, r.Left + r.Width + Scaled(kButtonGap));
  const TRect clip{clipLeft, bar.Top, std::max(0, textRight - clipLeft), bar.Height};
  Painter.DrawText(
      font, textLeft, baseline, Title,
      colors[FState.Active ? COLOR_CAPTIONTEXT_INDEX : COLOR_INACTIVECAPTIONTEXT_INDEX], clip);
}
