// The default exception display: a modal message box holding the failure's text and an OK button.
#include <algorithm>
#include <sstream>
#include <utility>

#include "ui/Button.h"
#include "ui/Form.h"
#include "ui/x11/X11.h"

namespace x11 {
namespace {

// The box is laid out in units of the font's text height, as the form's layout is made at 13.
constexpr int kLayoutTextHeight = 13;

// A form whose window is a dialog owned by another form, with a label under its caption.
class TMessageBox : public TForm {
 public:
  TMessageBox(Window* Owner, std::string Message)
      : TForm(nullptr), FOwner(Owner), FMessage(std::move(Message)) {
    OK = new TButton(this);
    OK->Name = "OK";
    OK->Caption = "OK";
    OK->OnClick = [this](TObject*) { Close(); };
    InsertControl(OK);
  }

  TButton* OK;

  // Sizes the box to its text, centred over its owner.
  void Arrange() {
    XftFont* font = FontFor(*Font());
    const int lineHeight = font->ascent + font->descent;
    auto scale = [&](int Value) {
      return (Value * lineHeight + kLayoutTextHeight / 2) / kLayoutTextHeight;
    };
    const int margin = scale(12);
    FLines = Wrap(font, FMessage, scale(420));
    FTextWidth = 1;
    for (const std::string& line : FLines) FTextWidth = std::max(FTextWidth, TextWidth(font, line));
    FTextHeight = lineHeight * static_cast<int>(FLines.size());

    OK->Width = scale(75);
    OK->Height = scale(25);
    Width = std::max({FTextWidth + 2 * margin, OK->Width + 2 * margin, scale(160)});
    OK->Left = (Width - OK->Width) / 2;
    OK->Top = margin + FTextHeight + margin;
    Height = OK->Top + OK->Height + scale(10);
    FLabelLeft = margin;
    Place();
  }

 protected:
  backend::Window* CreateWindowHandle(backend::Window*) override {
    Window* w = CreateDialogWindow(*this, FOwner);
    w->MessageLabel =
        CreateLabelWindow(w, FLabelLeft, FLabelLeft, FTextWidth, FTextHeight, FMessage, FLines);
    return w;
  }

 private:
  // Greedy word wrap of each line of Message; a word wider than MaxWidth keeps a line alone.
  static std::vector<std::string> Wrap(XftFont* Font, const std::string& Message, int MaxWidth) {
    std::vector<std::string> lines;
    std::istringstream paragraphs(Message);
    for (std::string paragraph; std::getline(paragraphs, paragraph);) {
      std::erase(paragraph, '\r');
      std::istringstream words(paragraph);
      std::string line;
      for (std::string word; words >> word;) {
        const std::string longer = line.empty() ? word : line + ' ' + word;
        if (!line.empty() && TextWidth(Font, longer) > MaxWidth) {
          lines.push_back(std::exchange(line, word));
        } else {
          line = longer;
        }
      }
      lines.push_back(line);
    }
    if (lines.empty()) lines.emplace_back();
    return lines;
  }

  // Centred over the owner's client area, or the screen, and kept on the screen.
  void Place() {
    TConnection& x = X();
    int areaLeft = 0, areaTop = 0;
    int areaWidth = DisplayWidth(x.Dpy, x.Screen), areaHeight = DisplayHeight(x.Dpy, x.Screen);
    const int screenWidth = areaWidth, screenHeight = areaHeight;
    ::Window child = None;
    if (FOwner &&
        XTranslateCoordinates(x.Dpy, FOwner->Id, x.Root, 0, 0, &areaLeft, &areaTop, &child)) {
      areaWidth = FOwner->ClientWidth;
      areaHeight = FOwner->ClientHeight;
    }
    Left = std::clamp(areaLeft + (areaWidth - Width) / 2, 0, std::max(0, screenWidth - Width));
    Top = std::clamp(areaTop + (areaHeight - Height) / 2, 0, std::max(0, screenHeight - Height));
  }

  Window* FOwner;
  std::string FMessage;
  std::vector<std::string> FLines;
  int FTextWidth = 1, FTextHeight = 1, FLabelLeft = 0;
};

}  // namespace

Window* CreateLabelWindow(Window* Parent, int Left, int Top, int Width, int Height,
                          const std::string& Text, std::vector<std::string> Lines) {
  auto* w = new Window;
  w->Kind = Window::Label;
  w->Top = Parent->Top;
  w->Lines = std::move(Lines);
  w->Id = CreateChild(Parent, Left, Top, Width, Height, Text, ExposureMask);
  Register(w);
  return w;
}

void PaintLabel(Window& W) {
  XftFont* font = FontFor(*static_cast<TForm&>(*W.Top->Control).Font());
  const XftColor& color = TextColorOf(backend::SystemColor(COLOR_WINDOWTEXT_INDEX));
  XftDraw* surface = TextSurface(W);
  int baseline = font->ascent;
  for (const std::string& line : W.Lines) {
    XftDrawStringUtf8(surface, &color, font, 0, baseline,
                      reinterpret_cast<const FcChar8*>(line.data()), static_cast<int>(line.size()));
    baseline += font->ascent + font->descent;
  }
}

void LabelEvent(Window& W, const XEvent& E) {
  if (E.type == Expose && E.xexpose.count == 0) W.Dirty = true;
}

}  // namespace x11

namespace backend {

void ShowError(Window* Owner, const std::string& Caption, const std::string& Message) {
  using namespace x11;
  TConnection& x = X();
  Window* owner = Owner ? Owner->Top : nullptr;
  TMessageBox box(owner, Message);
  box.Caption = Caption;
  if (owner) box.Font()->Assign(*static_cast<TForm&>(*owner->Control).Font());
  box.Arrange();
  box.SelectFirst();
  box.Show();
  // Modal: until the box goes, only it takes input.
  struct TModal {
    TConnection& X;
    Window* Outer;
    ~TModal() { X.Modal = Outer; }
  } modal{x, std::exchange(x.Modal, box.Handle())};
  RunUntil([&] { return !box.Visible(); });
}

}  // namespace backend
