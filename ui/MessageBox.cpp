// SPDX-License-Identifier: MIT
// The message box: its layout, its text, its keys and its modal loop.
#include "ui/MessageBox.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "ui/Button.h"
#include "ui/Form.h"
#include "ui/Painter.h"
#include "ui/WindowSystem.h"

namespace {

const TForm* gModal = nullptr;

// The box is laid out in units of the font's text height, as the form's layout is made at 13.
constexpr int kLayoutTextHeight = 13;

// Lines of text under the box's caption, painted by the core in the form's font.
class TMessageText : public TControl {
 public:
  using TControl::TControl;
  std::vector<std::string> Lines;

  void Paint(TPainter& Painter) override {
    const TFont& font = *Parent->Font();
    const TFontMetrics metrics = Painter.FontMetrics(font);
    const TRect all{0, 0, std::max(1, Width), std::max(1, Height)};
    int baseline = metrics.Ascent;
    for (const std::string& line : Lines) {
      Painter.DrawText(font, 0, baseline, line, ColorToRGB(clWindowText), all);
      baseline += metrics.LineHeight();
    }
  }

 protected:
  TNativeWindow* CreateWindowHandle(TNativeWindow* ParentWindow) override {
    return WindowSystem().CreateControl(*ParentWindow, *this, TControlKind::Text);
  }
};

class TMessageBox : public TForm {
 public:
  TMessageBox(TForm* Owner, const std::string& Message) : TForm(nullptr), FOwner(Owner) {
    if (FOwner) Font()->Assign(*FOwner->Font());
    FText = new TMessageText(this);
    FText->Caption = Message;  // the window's name: tools find the box's text by it
    InsertControl(FText);
    OK = new TButton(this);
    OK->Name = "OK";
    OK->Caption = "OK";
    OK->OnClick = [this](TObject*) { Close(); };
    InsertControl(OK);
  }

  TButton* OK;

  // Sizes the box to its text, centred over its owner.
  void Arrange(TWindowSystem& WS) {
    const int lineHeight = WS.FontMetrics(*Font()).LineHeight();
    auto scale = [&](int Value) {
      return (Value * lineHeight + kLayoutTextHeight / 2) / kLayoutTextHeight;
    };
    const int margin = scale(12);
    FText->Lines = WrapText(WS, *Font(), FText->Caption, scale(420));
    int textWidth = 1;
    for (const std::string& line : FText->Lines)
      textWidth = std::max(textWidth, WS.TextWidth(*Font(), line));
    FText->Left = FText->Top = margin;
    FText->Width = textWidth;
    FText->Height = lineHeight * static_cast<int>(FText->Lines.size());

    OK->Width = scale(75);
    OK->Height = scale(25);
    Width = std::max({textWidth + 2 * margin, OK->Width + 2 * margin, scale(160)});
    OK->Left = (Width - OK->Width) / 2;
    OK->Top = margin + FText->Height + margin;
    Height = OK->Top + OK->Height + scale(10);
    Place(WS);
  }

  bool ShortcutKey(TKey Key, bool Pressed) override {
    if (Key != TKey::Escape || !Pressed) return false;
    Close();
    return true;
  }

 protected:
  TNativeWindow* CreateWindowHandle(TNativeWindow*) override {
    return WindowSystem().CreateDialog(*this, FOwner);
  }

 private:
  // Centred over the owner's client area, or the screen, and kept on the screen; where the
  // window system tells neither, it places the box itself.
  void Place(TWindowSystem& WS) {
    const std::optional<TSize> screen = WS.ScreenSize();
    std::optional<TRect> area;
    if (FOwner) area = WS.ClientBounds(*FOwner->Handle());
    if (!area && screen) area = TRect{0, 0, screen->Width, screen->Height};
    if (!area) return;
    Left = area->Left + (area->Width - Width) / 2;
    Top = area->Top + (area->Height - Height) / 2;
    if (screen) {
      Left = std::clamp(Left, 0, std::max(0, screen->Width - Width));
      Top = std::clamp(Top, 0, std::max(0, screen->Height - Height));
    }
  }

  TForm* FOwner;
  TMessageText* FText;
};

// While the box is up only it takes input; a box shown from inside another's loop is the one.
class TModalScope {
 public:
  explicit TModalScope(const TForm& Box) : FOuter(std::exchange(gModal, &Box)) {}
  ~TModalScope() { gModal = FOuter; }
  TModalScope(const TModalScope&) = delete;
  TModalScope& operator=(const TModalScope&) = delete;

 private:
  const TForm* FOuter;
};

}  // namespace

void ShowMessageBox(TForm* Owner, const std::string& Caption, const std::string& Message) {
  TWindowSystem& ws = WindowSystem();
  TMessageBox box(Owner && Owner->Handle() ? Owner : nullptr, Message);
  box.Caption = Caption;
  box.Arrange(ws);
  box.SelectFirst();
  box.Show();
  TModalScope modal(box);
  ws.RunUntil([&] { return !box.Visible(); });
}

const TForm* ModalForm() {
  return gModal;
}

std::vector<std::string> WrapText(TTextMeasure& Measure, const TFont& Font,
                                  const std::string& Message, int MaxWidth) {
  // By hand rather than through string streams, which would bring the locale machinery into the
  // program for this one use.
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; };
  std::vector<std::string> lines;
  std::string_view rest = Message;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    std::string paragraph(rest.substr(0, end));
    rest.remove_prefix(std::min(end + 1, rest.size()));
    std::erase(paragraph, '\r');
    std::string line;
    for (std::size_t i = 0; i < paragraph.size();) {
      if (blank(paragraph[i])) {
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < paragraph.size() && !blank(paragraph[j])) ++j;
      const std::string_view word = std::string_view(paragraph).substr(i, j - i);
      i = j;
      std::string longer = line;
      if (!longer.empty()) longer += ' ';
      longer += word;
      if (!line.empty() && Measure.TextWidth(Font, longer) > MaxWidth) {
        lines.push_back(std::exchange(line, std::string(word)));
      } else {
        line = std::move(longer);
      }
    }
    lines.push_back(line);
  }
  if (lines.empty()) lines.emplace_back();
  return lines;
}
