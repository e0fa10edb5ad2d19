// SPDX-License-Identifier: MIT
// What the accessibility tests share whatever the window system: a screen reader's side of the
// bus (tests/atspi/client.py, the system's own client library) and what it should find and hear.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/SessionBus.h"

namespace atspitest {

using xdriver::TProcess;
using xdriver::TRect;
using xdriver::TSessionBus;

// AT-SPI's role numbers (atspi-constants.h), as the client reports roles: the names at-spi2 gives
// them change between its releases, the numbers do not.
inline const std::string kRoleAlert = "2";         // ATSPI_ROLE_ALERT
inline const std::string kRoleFrame = "23";        // ATSPI_ROLE_FRAME
inline const std::string kRoleLabel = "29";        // ATSPI_ROLE_LABEL
inline const std::string kRolePushButton = "43";   // ATSPI_ROLE_PUSH_BUTTON
inline const std::string kRoleApplication = "75";  // ATSPI_ROLE_APPLICATION

// What the client reported, one key=value a line.
using TReport = std::map<std::string, std::string>;

// The client as a screen reader of the session runs it: through the bus's own starter, so as
// the user the session belongs to.
class TScreenReader {
 public:
  explicit TScreenReader(const TSessionBus& Bus) : FBus(Bus) {}

  // Runs the client with Args to its end and returns what it reported.
  TReport Ask(std::vector<std::string> Args) const;
  // The application, its forms and their children.
  TReport Describe(const std::string& Application) const { return Ask({"describe", Application}); }
  // Does Button1's action as a screen reader's user does; "True" if the button took it.
  std::string Press(const std::string& Application) const {
    return Ask({"press", Application, "Form1", "Button1"})["pressed"];
  }
  // A listener for Application's events, registered with the registry once this returns; it
  // ends once it heard a control focused Focusings times.
  std::unique_ptr<TProcess> Listen(const std::string& Application, int Focusings = 1) const;
  // A keystroke listener as a screen reader registers one, registered once this returns; it
  // takes the keys whose text is in Take and reports every key it hears.
  std::unique_ptr<TProcess> ListenForKeys(const std::vector<std::string>& Take = {}) const;
  // Asks Button1 to take the focus; "True" if it did.
  std::string Grab(const std::string& Application) const {
    return Ask({"grab", Application, "Form1", "Button1"})["grabbed"];
  }
  // The registry's process on the accessibility bus, or -1.
  int RegistryPid() const;

 private:
  const TSessionBus& FBus;
};

// Where the form and its button are, in the coordinates the bridge reports: screen (desktop)
// and window-relative.
struct TPlaces {
  TRect FormOnScreen, ButtonOnScreen, ButtonInWindow;
};

// Checks midline's tree in R: the application, the frame "Form1" at its places, active with
// the keyboard or not, and its push button "Button1", focused with it.
void ExpectTree(const TReport& R, const TPlaces& Places, bool HasKeyboard);

// Whether Listener has heard Button1 announced focused Times times, waiting for it.
bool HeardFocused(TProcess& Listener, int Times);

// Checks that what Listener heard, in order, is what a screen reader turns into "Form1, frame"
// and "Button1, push button" when the window comes up, and, if AwayAndBack, that the window
// lost the keyboard and the button its focus, then both came back; waits for the listener's
// end.
void ExpectAnnounced(TProcess& Listener, bool AwayAndBack);

// The keys a screen reader must hear, each as the X11 tests press it (a key symbol) and the
// Wayland tests do (a Linux input code), and the line the listener reports for its press and
// its release. With Shift, Shift is pressed around it.
struct TStroke {
  const char* Name;
  unsigned long Symbol;
  unsigned InputCode;
  bool Shift;
  std::string Press, Release;
};
const std::vector<TStroke>& Strokes();

// Keys whose symbol and text come from the keymap with the modifiers: each by its place (the
// X key symbol the first layout gives it without modifiers, and its Linux input code), with
// Shift or AltGr (level three) held, and the text a listener hears of it in each layout, us and
// ru, with NumLock off and on; null where the case is not pressed.
struct TKeyText {
  const char* Name;
  unsigned long Place;
  unsigned InputCode;
  bool Shift, Level3;
  const char* Us[2];
  const char* Ru[2];
};
const std::vector<TKeyText>& KeyTexts();
// Presses a key through Press and returns what Listener heard of its press, the key with X key
// code Code ("65457 87 16400 1 True"), once it heard its release; empty if it did not.
std::string HeardPress(TProcess& Listener, unsigned Code, const std::function<void()>& Press);
// A press as a keystroke listener reports it.
struct TKeyHeard {
  explicit TKeyHeard(const std::string& Line);
  unsigned long Symbol = 0, Code = 0, Modifiers = 0;
  std::string Text;
  bool IsText = false;
};
// The keymap's layouts and options that the texts are for: AltGr and the euro sign on it as
// many keyboards have them.
inline constexpr const char* kKeyTextLayouts = "us,ru";
inline constexpr const char* kKeyTextOptions = "lv3:ralt_switch,eurosign:e";

// Checks that Listener heard each of Strokes, press and release (and Shift's around it), in
// order, waiting for it.
void ExpectHeard(TProcess& Listener, const std::vector<TStroke>& Strokes);
// Waits until Listener heard a key whose report starts with Line; Press presses keys again
// (the program may not know of the listener yet).
bool Heard(TProcess& Listener, const std::string& Line, const std::function<void()>& Press);

// A socket that takes connections into its queue and never answers, as a hung bus does. Any
// user may connect.
class TSilentSocket {
 public:
  explicit TSilentSocket(const std::string& Path);
  ~TSilentSocket();
  TSilentSocket(const TSilentSocket&) = delete;
  TSilentSocket& operator=(const TSilentSocket&) = delete;

 private:
  int FFd = -1;
};

}  // namespace atspitest
