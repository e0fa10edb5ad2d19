// SPDX-License-Identifier: MIT
// TApplication: creates the forms, runs the event loop, and shows failures raised while an event
// is handled. RunProgram wraps a program's start-up so that no failure escapes main.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/Component.h"
#include "ui/Exception.h"
#include "ui/Form.h"
#include "ui/FormObserver.h"
#include "ui/InputQueue.h"

class TApplication : public TComponent {
 public:
  TApplication();
  // Destroys the forms, then resets the references CreateForm filled.
  ~TApplication() override;

  // The caption of error boxes; by default the program file's name (see DefaultTitle).
  std::string Title;

  // Connects to the window system.
  void Initialize();

  // Builds a form of class T into Reference: the reference is set before the layout is read and
  // reset to null if building fails. The first form created becomes the main form.
  // The application keeps a reference to the variable itself and sets it to null when it shuts
  // down, so the variable must outlive the application: a global such as Form1, never a local.
  template <class T>
  void CreateForm(T*& Reference) {
    T* form = new T(this);
    Reference = form;
    try {
      InitForm(*form);
    } catch (...) {
      Reference = nullptr;
      delete form;
      throw;
    }
    FResets.push_back([&Reference] { Reference = nullptr; });
  }

  // Shows the main form and takes events until Terminate.
  void Run();
  void Terminate();
  bool Terminated() const { return FTerminated; }
  TForm* MainForm() const { return FMainForm; }
  // A form is going away: it is no longer the main form.
  void FormDestroying(const TForm& Form) {
    if (FMainForm == &Form) FMainForm = nullptr;
  }

  // Who follows the forms' showing, activation and focus (assistive technology); may be null.
  TFormObserver* FormObserver() const { return FFormObserver; }
  void SetFormObserver(TFormObserver* Observer) { FFormObserver = Observer; }
  // Who hears the keys before the forms do (assistive technology); may be null.
  TKeyListener* KeyListener() const { return FKeyListener; }
  // The keys a listener going held never come back: what waited behind them goes on.
  void SetKeyListener(TKeyListener* Listener) {
    if (FKeyListener && Listener != FKeyListener) FInputQueue.ListenerGone();
    FKeyListener = Listener;
  }
  // The input waiting behind keys the listener holds.
  TInputQueue& InputQueue() { return FInputQueue; }

  // Runs an event handler; a failure it raises is shown and the loop goes on.
  template <class F>
  void Dispatch(F&& Handler) noexcept {
    try {
      Handler();
    } catch (const std::exception& e) {
      ShowException(Described(e));
    } catch (...) {
      ShowException("Unknown failure");
    }
  }

  // The default exception display: an error box captioned with Title, or a line on stderr where
  // no window system is at hand.
  void ShowException(std::string_view Message) noexcept;

 private:
  void InitForm(TForm& Form);

  TForm* FMainForm = nullptr;
  TFormObserver* FFormObserver = nullptr;
  TKeyListener* FKeyListener = nullptr;
  TInputQueue FInputQueue;
  bool FTerminated = false;
  std::vector<std::function<void()>> FResets;
};

extern TApplication* Application;

// The program file's name without folder and extension, every letter after the first in lower
// case by the Unicode mapping; bytes that are not UTF-8 become U+FFFD.
std::string DefaultTitle(std::string_view ExecutablePath);

// Creates the application object, runs Body, and releases everything. Returns the exit code: 0,
// or 1 when Body failed, after showing the failure.
int RunProgram(void (*Body)());
