// SPDX-License-Identifier: MIT
// A fixture that starts the program's application and main form on the headless backend, as the
// program entry does, and releases them afterwards.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "app/Unit1.h"
#include "ui/Application.h"
#include "ui/headless/Headless.h"

using TWrite = headless::TWindow::TWrite;
using TPoint = std::pair<int, int>;

class HeadlessApp : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::Reset();
    Start();
  }
  void TearDown() override { Stop(); }

  void Start() {
    Application = new TApplication();
    Application->Initialize();
    Application->CreateForm(Form1);
  }
  void Stop() {
    delete Application;
    Application = nullptr;
    DisconnectWindowSystem();
  }

  headless::TWindow& FormWindow() { return headless::WindowOf(*Form1); }

  std::vector<TPoint> WrittenPoints() {
    std::vector<TPoint> points;
    for (const TWrite& w : FormWindow().Writes) points.emplace_back(w.X, w.Y);
    return points;
  }

  // The set of client pixels that are black.
  std::set<TPoint> BlackPixels() {
    const headless::TWindow& w = FormWindow();
    std::set<TPoint> black;
    for (int y = 0; y < w.ClientHeight; ++y)
      for (int x = 0; x < w.ClientWidth; ++x)
        if (w.PixelAt(x, y) == 0) black.emplace(x, y);
    return black;
  }
};
