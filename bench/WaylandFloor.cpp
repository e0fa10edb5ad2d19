// SPDX-License-Identifier: MIT
// The floor midline is measured against on Wayland: the same window, button and line written
// directly on libwayland-client, an xdg-shell toplevel and wl_shm buffers, with the caption
// through fontconfig and FreeType as midline draws it, and nothing else. No libdecor: where the
// compositor draws the frame (xdg-decoration, as sway does), a client needs none, so whatever
// midline spends on it is counted as midline's own cost. Keys as midline takes them (Space on
// release, Return), through xkbcommon, which a Wayland client needs to read the compositor's
// keymap.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <wayland-cursor.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace {

// The width is also the row length in the pixel arrays: pixel (x, y) sits at index y * kWidth + x,
// with no padding between rows. The fill, the line, the copy between buffers and the stride given
// to wl_shm all rely on it.
constexpr int kWidth = 870, kHeight = 640;
constexpr int kButtonLeft = 512, kButtonTop = 88, kButtonWidth = 75, kButtonHeight = 25;
constexpr std::uint32_t kFace = 0xF0F0F0, kWhite = 0xFFFFFF, kLight = 0xE3E3E3;
constexpr std::uint32_t kShadow = 0xA0A0A0, kDark = 0x696969, kBlack = 0;
// Bytes of coverage the caption may take, 6144. OpenCaption checks only the product of width and
// height, so a box wider than 128 still fits if it is low enough.
constexpr int kCaptionMax = 128 * 48;

// A bounding box of changed pixels; empty when Right <= Left.
struct TBox {
  // The limits start inside out, so the first Add takes its rectangle as it is: Add(512, 88, 75,
  // 25) gives 512, 88, 587, 113. Right and Bottom lie one past the last pixel.
  int Left = INT_MAX, Top = INT_MAX, Right = INT_MIN, Bottom = INT_MIN;
  bool Empty() const { return Right <= Left || Bottom <= Top; }
  void Add(int X, int Y, int W, int H) {
    Left = std::min(Left, X), Top = std::min(Top, Y);
    Right = std::max(Right, X + W), Bottom = std::max(Bottom, Y + H);
  }
  // An empty box is skipped because its Right - Left would be INT_MIN - INT_MAX, which overflows.
  void Add(const TBox& B) {
    if (!B.Empty()) Add(B.Left, B.Top, B.Right - B.Left, B.Bottom - B.Top);
  }
};

// One of two buffers; never written while the compositor holds it.
struct TBuffer {
  wl_buffer* Buffer = nullptr;
  std::uint32_t* Pixels = nullptr;
  // Set by Commit when the buffer is handed over, cleared by the buffer's release event.
  bool Busy = false;
  TBox Missed;  // changed in the picture since this buffer last held it
};

// All the state the listeners share. Apart from the buffers' release listener, they are registered
// with null user data and reach it through the global F, whose static storage also starts Caption
// at zero coverage.
struct TFloor {
  wl_display* Display = nullptr;
  wl_compositor* Compositor = nullptr;
  wl_shm* Shm = nullptr;
  wl_seat* Seat = nullptr;
  wl_pointer* Pointer = nullptr;
  wl_keyboard* Keyboard = nullptr;
  xkb_context* Xkb = nullptr;
  xkb_keymap* Keymap = nullptr;
  xkb_state* XkbState = nullptr;
  xdg_wm_base* WmBase = nullptr;
  zxdg_decoration_manager_v1* Decorations = nullptr;
  wl_surface* Surface = nullptr;
  xdg_surface* XdgSurface = nullptr;
  xdg_toplevel* Toplevel = nullptr;
  wl_cursor_theme* CursorTheme = nullptr;
  wl_surface* CursorSurface = nullptr;
  TBuffer Buffers[2];
  // The buffer with the newest picture, even while the compositor holds it. Null until the first
  // configure.
  TBuffer* Current = nullptr;
  // What has been drawn into Current since the last commit. Commit sends it and also adds it to
  // the other buffer's Missed.
  TBox Damage;
  // The caption's coverage, rendered once, and where it sits in the button.
  std::uint8_t Caption[kCaptionMax];
  int CaptionLeft = 0, CaptionTop = 0, CaptionWidth = 0, CaptionHeight = 0;
  bool Configured = false, Closed = false;
  // Pressed holds from a left press on the button until the release, wherever that happens. Inside
  // is kept up to date only while Pressed is set; the button looks sunken when both are.
  bool Pressed = false, Inside = false, OverWindow = false;
  double X = 0, Y = 0;
};

TFloor F;

[[noreturn]] void Die(const char* What) {
  std::fprintf(stderr, "floor: %s\n", What);
  std::exit(1);
}

// ---- the picture ----

// The free buffer brought up to date, to draw into.
TBuffer& Target() {
  // Busy is set only in Commit, so once a free buffer is current, every write up to the next
  // commit lands in that same buffer and Damage describes it alone.
  if (!F.Current->Busy) return *F.Current;
  TBuffer* next = nullptr;
  // Both buffers can be held at once. Only a release event frees one, so events must be dispatched
  // here rather than merely waited for, and other listeners may run meanwhile. If Current itself
  // is released first it can be chosen again; its Missed is empty, so nothing is copied.
  while (!(next = !F.Buffers[0].Busy   ? &F.Buffers[0]
                  : !F.Buffers[1].Busy ? &F.Buffers[1]
                                       : nullptr))
    if (wl_display_dispatch(F.Display) < 0) Die("lost the compositor");
  // Only the area that changed while this buffer was out of use is copied from the newest picture.
  // Reading Current is allowed while the compositor holds it; writing is not.
  const TBox& m = next->Missed;
  for (int y = m.Top; y < m.Bottom && !m.Empty(); ++y)
    std::memcpy(next->Pixels + y * kWidth + m.Left, F.Current->Pixels + y * kWidth + m.Left,
                static_cast<std::size_t>(m.Right - m.Left) * 4);
  next->Missed = {};
  F.Current = next;
  return *next;
}

// Nothing is clipped: the caller must keep the rectangle inside the window.
void Fill(std::uint32_t* P, int X, int Y, int W, int H, std::uint32_t Color) {
  for (int y = Y; y < Y + H; ++y) std::fill_n(P + y * kWidth + X, W, Color);
}

// Draws a one-pixel frame, Inset pixels inside the button's edge. The top and left lines stop one
// pixel short, so the top-right and bottom-left corners take the BottomRight colour. With Inset 1
// the frame starts at (513, 89) and is 73 by 23.
void Ring(std::uint32_t* P, int Inset, std::uint32_t TopLeft, std::uint32_t BottomRight) {
  const int x = kButtonLeft + Inset, y = kButtonTop + Inset;
  const int w = kButtonWidth - 2 * Inset, h = kButtonHeight - 2 * Inset;
  Fill(P, x, y, w - 1, 1, TopLeft);
  Fill(P, x, y, 1, h - 1, TopLeft);
  Fill(P, x, y + h - 1, w, 1, BottomRight);
  Fill(P, x + w - 1, y, 1, h, BottomRight);
}

// A classic push button: two bevel rings, the caption (one pixel down and right when sunken),
// the dotted focus rectangle.
void PaintButton() {
  std::uint32_t* p = Target().Pixels;
  const bool down = F.Pressed && F.Inside;
  // The face is laid down first because the caption is blended with what is already there; without
  // it, old text and focus dots would show through.
  Fill(p, kButtonLeft, kButtonTop, kButtonWidth, kButtonHeight, kFace);
  Ring(p, 0, down ? kShadow : kWhite, down ? kWhite : kDark);
  Ring(p, 1, down ? kDark : kLight, down ? kLight : kShadow);
  // down counts as 0 or 1 here, which gives the sunken caption its shift.
  const int left = kButtonLeft + F.CaptionLeft + down, top = kButtonTop + F.CaptionTop + down;
  for (int y = 0; y < F.CaptionHeight; ++y)
    for (int x = 0; x < F.CaptionWidth; ++x) {
      const std::uint32_t a = F.Caption[y * F.CaptionWidth + x];
      const int px = left + x, py = top + y;
      // Keeps the caption off the two bevel rings: only x from 514 to 584 and y from 90 to 110 are
      // drawn.
      if (a == 0 || px < kButtonLeft + 2 || py < kButtonTop + 2 ||
          px >= kButtonLeft + kButtonWidth - 2 || py >= kButtonTop + kButtonHeight - 2)
        continue;
      std::uint32_t& d = p[py * kWidth + px];
      // Scales a channel by the uncovered share, rounded to nearest. On the face's 240, coverage
      // 128 gives (240 * 127 + 127) / 255 = 120, and coverage 255 gives 0.
      auto mix = [a](std::uint32_t Dst) { return (Dst * (255 - a) + 127) / 255; };  // black text
      d = mix(d >> 16 & 0xFF) << 16 | mix(d >> 8 & 0xFF) << 8 | mix(d & 0xFF);
    }
  // The corners are (515, 91) and (583, 109), both included. Blackening only pixels with an even x
  // + y keeps the dots alternating around the corners, and the columns leave out the corner rows,
  // already done.
  const int l = kButtonLeft + 3, t = kButtonTop + 3;
  const int r = kButtonLeft + kButtonWidth - 4, b = kButtonTop + kButtonHeight - 4;
  for (int x = l; x <= r; ++x)
    for (int y : {t, b})
      if ((x + y) % 2 == 0) p[y * kWidth + x] = kBlack;
  for (int y = t + 1; y < b; ++y)
    for (int x : {l, r})
      if ((x + y) % 2 == 0) p[y * kWidth + x] = kBlack;
  // Nothing is sent here; main's next Commit takes the damage along with whatever else the same
  // events drew.
  F.Damage.Add(kButtonLeft, kButtonTop, kButtonWidth, kButtonHeight);
}

// Halves the segment until its ends are at most one pixel apart on both axes, then writes both
// ends. From (0, 0) to (340, 260) the first split is at (170, 130). Neighbouring pieces share an
// end, so that pixel is written twice. There is no clipping: both ends must lie in the window.
void Line(int X1, int Y1, int X2, int Y2) {
  if (std::abs(X1 - X2) > 1 || std::abs(Y1 - Y2) > 1) {
    const int mx = (X1 + X2) / 2, my = (Y1 + Y2) / 2;
    Line(X1, Y1, mx, my);
    Line(mx, my, X2, Y2);
  } else {
    // Asking Target at each pixel costs little: after the first call the current buffer is free
    // and comes back at once.
    Target().Pixels[Y1 * kWidth + X1] = kBlack;
    F.Damage.Add(X1, Y1, 1, 1);
    Target().Pixels[Y2 * kWidth + X2] = kBlack;
    F.Damage.Add(X2, Y2, 1, 1);
  }
}

// Everything written since the last commit, in one commit.
void Commit() {
  // xdg-shell forbids a buffer before the first configure. With no damage there is no commit
  // either, so events that change nothing cost the compositor nothing.
  if (F.Damage.Empty() || !F.Configured) return;
  // The other buffer does not get these pixels now. They pile up in its Missed over as many
  // commits as it sits out, until Target copies them.
  for (TBuffer& b : F.Buffers)
    if (&b != F.Current) b.Missed.Add(F.Damage);
  const TBox& d = F.Damage;
  wl_surface_attach(F.Surface, F.Current->Buffer, 0, 0);
  // Damage in buffer pixels needs wl_surface version 4, which is why OnGlobal binds wl_compositor
  // at 4.
  wl_surface_damage_buffer(F.Surface, d.Left, d.Top, d.Right - d.Left, d.Bottom - d.Top);
  wl_surface_commit(F.Surface);
  F.Current->Busy = true;
  // Must come last: d refers to this very box.
  F.Damage = {};
}

// ---- the caption ----

void OpenCaption() {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("MS Sans Serif"));
  FcPatternAddDouble(pattern, FC_PIXEL_SIZE, 11.0);
  // FcFontMatch expects a pattern that has been through both the configuration's substitutions and
  // the defaults.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  // Points into match, which therefore lives until FreeType has opened the file.
  FcChar8* file = nullptr;
  int index = 0;
  if (!match || FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch) Die("no font");
  FcPatternGetInteger(match, FC_INDEX, 0, &index);
  FT_Library library;
  FT_Face face;
  // Sizes are in 1/64 point, and a resolution of 0 means 72 dpi, so 11 points come out as 11
  // pixels.
  if (FT_Init_FreeType(&library) != 0 ||
      FT_New_Face(library, reinterpret_cast<const char*>(file), index, &face) != 0 ||
      FT_Set_Char_Size(face, 11 * 64, 11 * 64, 0, 0) != 0)
    Die("no font");
  FcPatternDestroy(match);

  // Two passes over the glyphs: the extent, then the coverage, as midline measures and draws.
  const std::string_view text = "Button1";
  const int ascent = static_cast<int>(face->size->metrics.ascender >> 6);
  // The descender is negative below the baseline. The shift rounds down before the sign is turned,
  // so -160 (2.5 pixels) becomes 3.
  const int descent = static_cast<int>(-(face->size->metrics.descender >> 6));
  int advance = 0;
  for (char c : text) {
    if (FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_DEFAULT) != 0) Die("no glyph");
    // Advances are in 1/64 pixel, rounded to whole pixels per glyph: 420 becomes 452 >> 6 = 7.
    advance += static_cast<int>((face->glyph->advance.x + 32) >> 6);
  }
  // The four spare pixels on the right and at the bottom leave room for glyphs that reach past
  // their advance or the descent.
  F.CaptionWidth = advance + 4;
  F.CaptionHeight = ascent + descent + 4;
  if (F.CaptionWidth * F.CaptionHeight > kCaptionMax) Die("a caption too large");
  int pen = 0;
  for (char c : text) {
    if (FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_RENDER) != 0) Die("no glyph");
    const FT_GlyphSlot g = face->glyph;
    for (unsigned y = 0; y < g->bitmap.rows; ++y)
      for (unsigned x = 0; x < g->bitmap.width; ++x) {
        // bitmap_left counts from the pen and bitmap_top upwards from the baseline, which lies at
        // row ascent. With an ascent of 10 and a bitmap_top of 8 the glyph starts at row 2. Rows
        // in the bitmap are pitch bytes apart, which may be more than its width.
        const int cx = pen + g->bitmap_left + static_cast<int>(x);
        const int cy = ascent - g->bitmap_top + static_cast<int>(y);
        if (cx >= 0 && cy >= 0 && cx < F.CaptionWidth && cy < F.CaptionHeight)
          F.Caption[cy * F.CaptionWidth + cx] =
              g->bitmap.buffer[static_cast<int>(y) * g->bitmap.pitch + static_cast<int>(x)];
      }
    // Rounded exactly as in the first pass, so the pen ends at the measured advance.
    pen += static_cast<int>((g->advance.x + 32) >> 6);
  }
  // Centred by the text's own extent, not by the box with its spare pixels: an advance of 39 gives
  // (75 - 39) / 2 = 18.
  F.CaptionLeft = (kButtonWidth - advance) / 2;
  F.CaptionTop = (kButtonHeight - (ascent + descent)) / 2;
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

// ---- the listeners ----

void OnPing(void*, xdg_wm_base* Base, std::uint32_t Serial) {
  xdg_wm_base_pong(Base, Serial);
}
const xdg_wm_base_listener kWmBase{OnPing};

// Makes one window-sized buffer in memory shared with the compositor, 870 * 640 * 4 = 2227200
// bytes. The listener keeps the address of B, so B must not move; both buffers live in the global
// F.
void NewBuffer(TBuffer& B) {
  const int fd = memfd_create("floor", MFD_CLOEXEC);
  const std::size_t bytes = std::size_t{kWidth} * kHeight * 4;
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(bytes)) != 0) Die("no memory for a buffer");
  void* pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (pixels == MAP_FAILED) Die("no memory for a buffer");
  B.Pixels = static_cast<std::uint32_t*>(pixels);
  wl_shm_pool* pool = wl_shm_create_pool(F.Shm, fd, static_cast<int32_t>(bytes));
  B.Buffer =
      wl_shm_pool_create_buffer(pool, 0, kWidth, kHeight, kWidth * 4, WL_SHM_FORMAT_XRGB8888);
  // The buffer keeps the pool's memory alive, and the mapping outlasts the descriptor, so both can
  // go at once.
  wl_shm_pool_destroy(pool);
  close(fd);
  static const wl_buffer_listener listener{
      [](void* Data, wl_buffer*) { static_cast<TBuffer*>(Data)->Busy = false; }};
  wl_buffer_add_listener(B.Buffer, &listener, &B);
}

// Every configure is acknowledged, but only the first one makes the buffers and draws the whole
// picture. The commit that shows it is main's, after the acknowledgement as xdg-shell demands.
void OnSurfaceConfigure(void*, xdg_surface* Surface, std::uint32_t Serial) {
  xdg_surface_ack_configure(Surface, Serial);
  if (F.Configured) return;  // the size stays the layout's
  F.Configured = true;
  NewBuffer(F.Buffers[0]);
  NewBuffer(F.Buffers[1]);
  // The second buffer has none of the picture yet, so its first use copies the whole window.
  F.Buffers[1].Missed.Add(0, 0, kWidth, kHeight);
  // Must be set before PaintButton, whose call to Target follows this pointer.
  F.Current = &F.Buffers[0];
  std::fill_n(F.Current->Pixels, kWidth * kHeight, kFace);
  F.Damage.Add(0, 0, kWidth, kHeight);
  PaintButton();
}
const xdg_surface_listener kXdgSurface{OnSurfaceConfigure};

void OnToplevelConfigure(void*, xdg_toplevel*, int32_t, int32_t, wl_array*) {}
// Only marks the end; main leaves its loop once the current dispatch returns.
void OnToplevelClose(void*, xdg_toplevel*) {
  F.Closed = true;
}
void OnToplevelBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
void OnToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener kToplevel{OnToplevelConfigure, OnToplevelClose, OnToplevelBounds,
                                      OnToplevelCapabilities};

// The right and bottom edges are outside: x from 512 up to but not including 587, y from 88 up to
// 113.
bool InButton() {
  return F.X >= kButtonLeft && F.Y >= kButtonTop && F.X < kButtonLeft + kButtonWidth &&
         F.Y < kButtonTop + kButtonHeight;
}

// The cursor has to be set at each enter, with that enter's serial. The position is taken here
// too, as a press may follow without any motion. The theme is loaded at the first enter, not at
// start-up; without a theme or an arrow no cursor is set.
void OnEnter(void*, wl_pointer* Pointer, std::uint32_t Serial, wl_surface*, wl_fixed_t X,
             wl_fixed_t Y) {
  F.OverWindow = true;
  F.X = wl_fixed_to_double(X), F.Y = wl_fixed_to_double(Y);
  // The theme's arrow, as every client sets its own cursor.
  if (!F.CursorTheme) F.CursorTheme = wl_cursor_theme_load(nullptr, 24, F.Shm);
  wl_cursor* cursor =
      F.CursorTheme ? wl_cursor_theme_get_cursor(F.CursorTheme, "left_ptr") : nullptr;
  if (!cursor || cursor->image_count == 0) return;
  wl_cursor_image* image = cursor->images[0];
  if (!F.CursorSurface) F.CursorSurface = wl_compositor_create_surface(F.Compositor);
  wl_surface_attach(F.CursorSurface, wl_cursor_image_get_buffer(image), 0, 0);
  wl_surface_damage(F.CursorSurface, 0, 0, INT32_MAX, INT32_MAX);
  wl_surface_commit(F.CursorSurface);
  wl_pointer_set_cursor(Pointer, Serial, F.CursorSurface, static_cast<int32_t>(image->hotspot_x),
                        static_cast<int32_t>(image->hotspot_y));
}
void OnLeave(void*, wl_pointer*, std::uint32_t, wl_surface*) {
  F.OverWindow = false;
}
void OnMotion(void*, wl_pointer*, std::uint32_t, wl_fixed_t X, wl_fixed_t Y) {
  F.X = wl_fixed_to_double(X), F.Y = wl_fixed_to_double(Y);
  // While the button is held, it is repainted only when the pointer crosses its edge, not at each
  // motion.
  if (F.Pressed && InButton() != F.Inside) {
    F.Inside = !F.Inside;
    PaintButton();
  }
}
// A click counts only if both press and release fall on the button: pressing on it, dragging off
// and letting go raises it without drawing the line.
void OnButton(void*, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t Button,
              std::uint32_t State) {
  if (Button != BTN_LEFT) return;
  if (State == WL_POINTER_BUTTON_STATE_PRESSED) {
    if (!F.OverWindow || !InButton()) return;
    F.Pressed = F.Inside = true;
    PaintButton();
  } else if (F.Pressed) {
    // Cleared before painting so that the button comes out raised. The button and the line then go
    // out in the same commit, since main commits only after the dispatch returns.
    F.Pressed = false;
    PaintButton();
    if (F.Inside) Line(0, 0, 340, 260);
  }
}
// The handlers that do nothing are still needed: libwayland aborts when an event arrives whose
// listener entry is null.
void OnAxis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
void OnFrame(void*, wl_pointer*) {}
void OnAxisSource(void*, wl_pointer*, std::uint32_t) {}
void OnAxisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
void OnAxisDiscrete(void*, wl_pointer*, std::uint32_t, int32_t) {}
void OnAxisValue120(void*, wl_pointer*, std::uint32_t, int32_t) {}
// Set member by member: newer Wayland headers add events (the axis' relative direction,
// wl_pointer 9) that stay null here, as the seat is bound at a version that never sends them.
const wl_pointer_listener kPointer = [] {
  wl_pointer_listener listener{};
  listener.enter = OnEnter;
  listener.leave = OnLeave;
  listener.motion = OnMotion;
  listener.button = OnButton;
  listener.axis = OnAxis;
  listener.frame = OnFrame;
  listener.axis_source = OnAxisSource;
  listener.axis_stop = OnAxisStop;
  listener.axis_discrete = OnAxisDiscrete;
  listener.axis_value120 = OnAxisValue120;
  return listener;
}();

// The descriptor belongs to this client, so each path closes it; the mapping stays valid without
// it. If the new keymap does not compile, the previous one stays in use.
void OnKeymap(void*, wl_keyboard*, std::uint32_t Format, int32_t Fd, std::uint32_t Size) {
  if (Format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
    close(Fd);
    return;
  }
  void* text = mmap(nullptr, Size, PROT_READ, MAP_PRIVATE, Fd, 0);
  close(Fd);
  if (text == MAP_FAILED) return;
  xkb_keymap* keymap =
      xkb_keymap_new_from_string(F.Xkb, static_cast<const char*>(text), XKB_KEYMAP_FORMAT_TEXT_V1,
                                 XKB_KEYMAP_COMPILE_NO_FLAGS);
  munmap(text, Size);
  if (!keymap) return;
  if (F.XkbState) xkb_state_unref(F.XkbState);
  if (F.Keymap) xkb_keymap_unref(F.Keymap);
  F.Keymap = keymap;
  F.XkbState = xkb_state_new(keymap);
}
void OnKeyEnter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}
void OnKeyLeave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
void OnKey(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t Key,
           std::uint32_t State) {
  // Until a keymap has arrived, keys are ignored.
  if (!F.XkbState) return;
  // XKB key codes are the kernel's plus 8: the space bar's 57 becomes 65.
  const xkb_keysym_t sym = xkb_state_key_get_one_sym(F.XkbState, Key + 8);
  const bool down = State == WL_KEYBOARD_KEY_STATE_PRESSED;
  if ((sym == XKB_KEY_space && !down) || (sym == XKB_KEY_Return && down)) Line(0, 0, 340, 260);
}
void OnModifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t Depressed, std::uint32_t Latched,
                 std::uint32_t Locked, std::uint32_t Group) {
  // The compositor works out the modifiers and sends the result; without it the symbols would
  // ignore Shift and the active layout. Group goes in as the locked layout.
  if (F.XkbState) xkb_state_update_mask(F.XkbState, Depressed, Latched, Locked, 0, 0, Group);
}
void OnRepeatInfo(void*, wl_keyboard*, int32_t, int32_t) {}
const wl_keyboard_listener kKeyboard{OnKeymap, OnKeyEnter,  OnKeyLeave,
                                     OnKey,    OnModifiers, OnRepeatInfo};

// The event can come again when devices change, so the null checks keep a second pointer or
// keyboard from being made.
void OnCapabilities(void*, wl_seat* Seat, std::uint32_t Caps) {
  if ((Caps & WL_SEAT_CAPABILITY_POINTER) && !F.Pointer) {
    F.Pointer = wl_seat_get_pointer(Seat);
    wl_pointer_add_listener(F.Pointer, &kPointer, nullptr);
  }
  if ((Caps & WL_SEAT_CAPABILITY_KEYBOARD) && !F.Keyboard) {
    F.Keyboard = wl_seat_get_keyboard(Seat);
    wl_keyboard_add_listener(F.Keyboard, &kKeyboard, nullptr);
  }
}
void OnSeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener kSeat{OnCapabilities, OnSeatName};

// Binds what the program uses as the registry announces it, and only the first seat. The version
// bound limits the events that can arrive: seat version 5 is what brings the pointer's frame, axis
// source, stop and discrete events.
void OnGlobal(void*, wl_registry* Registry, std::uint32_t Name, const char* Interface,
              std::uint32_t) {
  const std::string_view interface = Interface;
  if (interface == wl_compositor_interface.name)
    F.Compositor =
        static_cast<wl_compositor*>(wl_registry_bind(Registry, Name, &wl_compositor_interface, 4));
  else if (interface == wl_shm_interface.name)
    F.Shm = static_cast<wl_shm*>(wl_registry_bind(Registry, Name, &wl_shm_interface, 1));
  else if (interface == xdg_wm_base_interface.name)
    F.WmBase =
        static_cast<xdg_wm_base*>(wl_registry_bind(Registry, Name, &xdg_wm_base_interface, 1));
  else if (interface == zxdg_decoration_manager_v1_interface.name)
    F.Decorations = static_cast<zxdg_decoration_manager_v1*>(
        wl_registry_bind(Registry, Name, &zxdg_decoration_manager_v1_interface, 1));
  else if (interface == wl_seat_interface.name && !F.Seat) {
    F.Seat = static_cast<wl_seat*>(wl_registry_bind(Registry, Name, &wl_seat_interface, 5));
    wl_seat_add_listener(F.Seat, &kSeat, nullptr);
  }
}
void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistry{OnGlobal, OnGlobalRemove};

}  // namespace

int main() {
  // Made before any event is read, as OnKeymap compiles into this context.
  F.Xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  F.Display = wl_display_connect(nullptr);
  if (!F.Display) Die("cannot connect to the Wayland compositor");
  wl_registry* registry = wl_display_get_registry(F.Display);
  wl_registry_add_listener(registry, &kRegistry, nullptr);
  // When the round trip returns, the registry has announced every global present, so a null here
  // means the compositor lacks it.
  if (wl_display_roundtrip(F.Display) < 0 || !F.Compositor || !F.Shm || !F.WmBase)
    Die("the compositor offers no wl_compositor, wl_shm or xdg_wm_base");
  xdg_wm_base_add_listener(F.WmBase, &kWmBase, nullptr);

  F.Surface = wl_compositor_create_surface(F.Compositor);
  F.XdgSurface = xdg_wm_base_get_xdg_surface(F.WmBase, F.Surface);
  xdg_surface_add_listener(F.XdgSurface, &kXdgSurface, nullptr);
  F.Toplevel = xdg_surface_get_toplevel(F.XdgSurface);
  xdg_toplevel_add_listener(F.Toplevel, &kToplevel, nullptr);
  xdg_toplevel_set_title(F.Toplevel, "Form1");
  xdg_toplevel_set_app_id(F.Toplevel, "floor");
  // Optional: without a decoration manager the window simply goes without a requested frame.
  if (F.Decorations)
    zxdg_toplevel_decoration_v1_set_mode(
        zxdg_decoration_manager_v1_get_toplevel_decoration(F.Decorations, F.Toplevel),
        ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
  // A commit with no buffer, which xdg-shell requires first: it makes the compositor send the
  // configure that OnSurfaceConfigure answers.
  wl_surface_commit(F.Surface);
  wl_display_flush(F.Display);  // the compositor configures the window while fontconfig starts

  // No event is dispatched between the flush and this call's return, so the caption is ready when
  // the configure is handled.
  OpenCaption();
  while (!F.Closed) {
    // Commit comes before the dispatch because the dispatch sends the queued requests and then
    // sleeps until events arrive. Whatever one batch of events draws is thus shown by a single
    // commit. The first pass has nothing to send.
    Commit();
    if (wl_display_dispatch(F.Display) < 0) Die("lost the compositor");
  }
  wl_display_disconnect(F.Display);
  return 0;
}
