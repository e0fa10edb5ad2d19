// SPDX-License-Identifier: MIT
// TFrame: the frame the program draws around a toplevel itself where the compositor draws none:
// a title bar with the title and its buttons above the client area, and a border outside it to
// resize by. The look, the sizes at each density and the pointer rules live here; a backend shows
// the picture and hands what the user asked for (move, resize, the window menu) to the compositor.
#pragma once

#include <cstdint>
#include <string_view>

#include "ui/DesktopSettings.h"
#include "ui/Geometry.h"

class TFont;
class TPainter;

// What lies under a point of the frame.
enum class TFramePart {
  None,  // outside the frame
  Client,
  Title,
  Close,
  Maximize,
  Minimize,
  Top,
  Bottom,
  Left,
  Right,
  TopLeft,
  TopRight,
  BottomLeft,
  BottomRight,
};

// What the window system is to do after a pointer event on the frame.
enum class TFrameRequest {
  None,
  Move,
  Resize,
  WindowMenu,
  Close,
  ToggleMaximize,
  Minimize,
  Lower,  // behind the other windows
};

// The pointer's button that pressed.
enum class TFrameButton { Primary, Secondary, Middle };

struct TFrameResult {
  TFrameRequest Request = TFrameRequest::None;
  TFramePart Edge = TFramePart::None;  // Resize: the edge or corner taken
  bool Repaint = false;                // a title bar button changed its look
  bool operator==(const TFrameResult&) const = default;
};

class TFrame {
 public:
  // A form's frame has close, maximise/restore and minimise and a resize border; a box's
  // keeps its size and has close only.
  enum TKind { Form, Box };
  explicit TFrame(TKind Kind = Form) : FKind(Kind) { SetDesktop({}); }

  // The toplevel's state as the compositor tells it.
  struct TState {
    bool Active = false, Maximized = false, Tiled = false, Fullscreen = false;
    bool operator==(const TState&) const = default;
  };
  // Each returns whether the frame's picture or extent changed.
  bool SetPixelsPerInch(int PixelsPerInch);
  bool SetState(const TState& State);
  bool SetClientSize(int Width, int Height);
  // The desktop's title bar: its buttons' sides and order, and what each click on it does.
  bool SetDesktop(const TDesktopSettings& Settings);
  const TState& State() const { return FState; }

  // In device pixels, from the density. None while fullscreen; no border while maximised or
  // tiled, nor around a box.
  int TitleHeight() const;
  int Border() const;
  // The extent the frame's coordinates are in: (0, 0) is the top-left pixel of the border.
  TSize Outer() const;
  // The window a person sees (title bar and client area), the title bar, the client area, and
  // each button's place, in those coordinates; an empty rectangle for a button the frame lacks.
  TRect Window() const;
  TRect TitleBar() const;
  TRect Client() const;
  TRect ButtonRect(TFramePart Button) const;

  TFramePart HitTest(int X, int Y) const;

  // The pointer over the frame: buttons press on release inside, as a push button does; a
  // press on the title moves the window, and twice in quick succession does the desktop's
  // double-click action (by default maximises or restores it); a press on the border resizes;
  // the secondary and the middle button on the title bar do the desktop's actions for them (by
  // default the window menu, and nothing).
  TFrameResult Press(TFrameButton Button, int X, int Y, std::uint32_t Milliseconds);
  TFrameResult Press(bool Secondary, int X, int Y, std::uint32_t Milliseconds) {
    return Press(Secondary ? TFrameButton::Secondary : TFrameButton::Primary, X, Y, Milliseconds);
  }
  TFrameResult Move(int X, int Y);
  TFrameResult Release(int X, int Y);
  // The pointer was taken away or left mid-press: the pressed button comes up without acting.
  // A press on the title is still remembered: the compositor takes the pointer to move the
  // window, and the second press of a double click comes after.
  TFrameResult Cancel();

  // The title bar, in frame coordinates, the title in the desktop's title font where it names one
  // (else Font); the border is left as it is (a backend shows it transparent).
  void Paint(TPainter& Painter, const TFont& Font, std::string_view Title) const;

  static constexpr std::uint32_t kDoubleClickMilliseconds = 400;

 private:
  int Scaled(int Pixels) const;  // a length at 96 pixels per inch at this density, by the rule
  bool Sunken(TFramePart Button) const { return FPressed == Button && FInside; }
  void PaintButton(TPainter& Painter, TFramePart Button) const;
  // The request for a click's action on the title bar; a box only closes.
  TFrameResult Action(TTitleAction Action) const;
  // Where the title's text may go: between the buttons on the left and those on the right.
  int TextLeft() const;
  int TextRight() const;

  TKind FKind;
  TState FState;
  int FPixelsPerInch = 96;
  int FClientWidth = 0, FClientHeight = 0;
  TFramePart FPressed = TFramePart::None;  // the title bar button held, if any
  bool FInside = false;                    // and whether the pointer is still on it
  bool FTitlePressed = false;              // a press on the title, at FTitleTime, may be doubled
  std::uint32_t FTitleTime = 0;
  TButtonLayout FLayout = ButtonLayoutOf({});
  TTitleAction FDoubleClick = TTitleAction::ToggleMaximize, FMiddle = TTitleAction::None,
               FSecondary = TTitleAction::Menu;
  TDesktopSettings FTitleFont;  // only its TitleFont: the title's font, where the desktop names one
};
