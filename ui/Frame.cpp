// The frame's sizes, hit rules, pointer rule and picture.
#include "ui/Frame.h"

#include <algorithm>
#include <utility>

#include "ui/Bevel.h"
#include "ui/Color.h"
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

}  // namespace

int TFrame::Scaled(int Pixels) const {
  return static_cast<int>((static_cast<long long>(Pixels) * FPixelsPerInch + 48) / 96);
}

bool TFrame::SetPixelsPerInch(int PixelsPerInch) {
  PixelsPerInch = std::clamp(PixelsPerInch, 24, 96 * 8);
  return std::exchange(FPixelsPerInch, PixelsPerInch) != PixelsPerInch;
}

bool TFrame::SetState(const TState& State) {
  if (State == FState) return false;
  FState = State;
  return true;
}

bool TFrame::SetClientSize(int Width, int Height) {
  Width = std::clamp(Width, 0, kMaxSize), Height = std::clamp(Height, 0, kMaxSize);
  if (Width == FClientWidth && Height == FClientHeight) return false;
  FClientWidth = Width, FClientHeight = Height;
  return true;
}

int TFrame::TitleHeight() const {
  return FState.Fullscreen ? 0 : Scaled(kTitle);
}

int TFrame::Border() const {
  const bool none = FKind == Box || FState.Fullscreen || FState.Maximized || FState.Tiled;
  return none ? 0 : Scaled(kBorder);
}

TSize TFrame::Outer() const {
  const int b = Border();
  return {FClientWidth + 2 * b, TitleHeight() + FClientHeight + 2 * b};
}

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
  int index = 0;
  if (Button == TFramePart::Maximize) index = 1;
  if (Button == TFramePart::Minimize) index = 2;
  if (!IsButton(Button) || (FKind == Box && index > 0) || TitleHeight() == 0) return {};
  const TRect bar = TitleBar();
  const int width = Scaled(kButtonWidth), height = Scaled(kButtonHeight);
  const int right =
      bar.Left + bar.Width - Scaled(kButtonMargin) - index * (width + Scaled(kButtonGap));
  const TRect r{right - width, bar.Top + (bar.Height - height) / 2, width, height};
  // A window too narrow for its buttons keeps those that fit.
  return r.Left >= bar.Left ? r : TRect{};
}

TFramePart TFrame::HitTest(int X, int Y) const {
  const TSize outer = Outer();
  if (!TRect{0, 0, outer.Width, outer.Height}.Contains(X, Y)) return TFramePart::None;
  if (Client().Contains(X, Y)) return TFramePart::Client;
  if (TitleBar().Contains(X, Y)) {
    for (TFramePart b : {TFramePart::Close, TFramePart::Maximize, TFramePart::Minimize})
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

TFrameResult TFrame::Press(bool Secondary, int X, int Y, std::uint32_t Milliseconds) {
  if (FPressed != TFramePart::None) return {};
  const TFramePart part = HitTest(X, Y);
  if (part == TFramePart::None || part == TFramePart::Client) return {};
  if (Secondary) {
    const bool bar = part == TFramePart::Title || IsButton(part);
    return bar ? TFrameResult{TFrameRequest::WindowMenu} : TFrameResult{};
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
    return {TFrameRequest::ToggleMaximize};
  }
  FTitlePressed = true, FTitleTime = Milliseconds;
  return {TFrameRequest::Move};
}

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
  const bool click = HitTest(X, Y) == pressed;
  FInside = false;
  TFrameResult r{TFrameRequest::None, TFramePart::None, true};
  if (!click) return r;
  if (pressed == TFramePart::Close) r.Request = TFrameRequest::Close;
  if (pressed == TFramePart::Maximize) r.Request = TFrameRequest::ToggleMaximize;
  if (pressed == TFramePart::Minimize) r.Request = TFrameRequest::Minimize;
  return r;
}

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
  const int unit = std::max(1, Scaled(1)), g = Scaled(kGlyph), shift = sunken ? 1 : 0;
  const int x = r.Left + (r.Width - g) / 2 + shift, y = r.Top + (r.Height - g) / 2 + shift;
  const TRGB ink = ColorToRGB(clBtnText);
  switch (Button) {
    case TFramePart::Close: {
      // Two diagonals, two units thick.
      const int t = 2 * unit;
      for (int i = 0; i < g; ++i) {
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
        P.FillRect({x, y + o, s, s}, ink);
        P.FillRect({x + unit, y + o + 2 * unit, s - 2 * unit, s - 3 * unit}, ColorToRGB(clBtnFace));
      } else {
        P.FillRect({x, y, g, g}, ink);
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
  int textRight = bar.Left + bar.Width;
  for (TFramePart b : {TFramePart::Close, TFramePart::Maximize, TFramePart::Minimize}) {
    const TRect r = ButtonRect(b);
    if (!r.Empty()) textRight = std::min(textRight, r.Left - Scaled(kButtonGap));
    PaintButton(Painter, b);
  }
  const TFontMetrics m = Painter.FontMetrics(Font);
  const int baseline = bar.Top + (bar.Height - m.LineHeight()) / 2 + m.Ascent;
  const TRect clip{bar.Left, bar.Top, std::max(0, textRight - bar.Left), bar.Height};
  Painter.DrawText(
      Font, bar.Left + Scaled(kTextIndent), baseline, Title,
      colors[FState.Active ? COLOR_CAPTIONTEXT_INDEX : COLOR_INACTIVECAPTIONTEXT_INDEX], clip);
}
