// SPDX-License-Identifier: MIT
// The layout reader: the stored TFORM1 gives the form it describes, and every malformed layout
// gives an error naming the line, the object and the property.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "ui/EmbeddedResources.h"
#include "ui/Exception.h"
#include "ui/LayoutReader.h"

namespace {

// Copies the embedded resource into a string of its own, which callers can pass whole or cut
// short. The lookup's result is dereferenced at once, so TFORM1 has to be embedded in the test
// program.
std::string StoredLayout() {
  return std::string(*FindEmbeddedResource("TFORM1"));
}

TEST(LayoutReader, StoredLayoutDescribesTheMainForm) {
  TForm1 form(nullptr);
  ReadLayout(form, StoredLayout(), "TFORM1");

  EXPECT_EQ(form.Name, "Form1");
  EXPECT_EQ(form.Left, 192);
  EXPECT_EQ(form.Top, 114);
  EXPECT_EQ(form.Width, 870);
  EXPECT_EQ(form.Height, 640);
  EXPECT_EQ(form.Caption, "Form1");
  EXPECT_EQ(form.Color, clBtnFace);
  EXPECT_EQ(form.Font()->Charset, DEFAULT_CHARSET);
  EXPECT_EQ(form.Font()->Color, clWindowText);
  EXPECT_EQ(form.Font()->Height, -11);
  EXPECT_EQ(form.Font()->Name, "MS Sans Serif");
  EXPECT_EQ(form.Font()->Style, 0);
  EXPECT_FALSE(form.OldCreateOrder);
  EXPECT_EQ(form.PixelsPerInch, 96);
  EXPECT_EQ(form.TextHeight, 13);

  // The two ASSERTs end the test here when the button is missing, because the lines below index
  // Controls() and dereference Button1.
  ASSERT_EQ(form.Controls().size(), 1u);
  ASSERT_NE(form.Button1, nullptr);
  EXPECT_EQ(form.Controls()[0], form.Button1);
  EXPECT_EQ(form.Button1->Name, "Button1");
  EXPECT_EQ(form.Button1->Owner(), &form);
  EXPECT_EQ(form.Button1->Parent, &form);
  EXPECT_EQ(form.Button1->Left, 512);
  EXPECT_EQ(form.Button1->Top, 88);
  EXPECT_EQ(form.Button1->Width, 75);
  EXPECT_EQ(form.Button1->Height, 25);
  EXPECT_EQ(form.Button1->Caption, "Button1");
  EXPECT_EQ(form.Button1->TabOrder, 0);
  // This shows only that some handler was bound. That the name is looked up among the form class's
  // methods is covered by the UnknownMethod row below.
  EXPECT_TRUE(form.Button1->OnClick);
}

TEST(LayoutReader, ValuesInAllTheirForms) {
  TForm1 form(nullptr);
  // The first property line is indented with a tab and the object line ends in CR LF, while the
  // rest use spaces and LF, so one text covers both styles.
  ReadLayout(form,
             "object Form1: TForm1\r\n"
             "\tCaption = 'it''s'\n"
             "  Color = 255\n"
             "  Left = -32768\n"
             "  Top = +7\n"
             "  Font.Charset = 204\n"
             "  Font.Style = [fsBold, fsStrikeOut]\n"
             "  OldCreateOrder = True\n"
             "end\n",
             "TFORM1");
  // A doubled quote inside a string stands for one quote: 'it''s' is read as it's.
  EXPECT_EQ(form.Caption, "it's");
  // A colour may be a plain number as well as a name. Red sits in the lowest byte, so 255 equals
  // clRed.
  EXPECT_EQ(form.Color, clRed);
  // The lowest position allowed; the PositionOutOfRange row below takes 32768, one past the
  // highest.
  EXPECT_EQ(form.Left, -32768);
  EXPECT_EQ(form.Top, 7);
  EXPECT_EQ(form.Font()->Charset, 204);
  // A set in brackets becomes the bitwise OR of its members, and an empty style is 0, as the
  // stored layout shows.
  EXPECT_EQ(form.Font()->Style, fsBold | fsStrikeOut);
  EXPECT_TRUE(form.OldCreateOrder);
  // The field stays null because this layout has no Button1 object; creating the form alone does
  // not fill it.
  EXPECT_EQ(form.Button1, nullptr);
}

// One malformed layout and the error it must give. Name becomes part of the test's name, so it has
// to be unique and made of letters, digits or underscores. Message leaves out the "Error reading
// TFORM1, " that the test puts in front.
struct TBadLayout {
  std::string Name;
  std::string Text;
  std::string Message;
};

// GoogleTest finds this by argument-dependent lookup and prints a row by its name, where it would
// otherwise dump the struct's raw bytes.
void PrintTo(const TBadLayout& c, std::ostream* os) {
  *os << c.Name;
}

const std::string kHead = "object Form1: TForm1\n";
const std::string kButton = "  object Button1: TButton\n";

const std::vector<TBadLayout> kBadLayouts = {
    {"Empty", "", "line 1: the layout is empty"},
    {"OnlyBlanks", "\n \n\t\n", "line 4: the layout is empty"},
    {"NoObjectKeyword", "objekt Form1: TForm1\nend\n", "line 1: expected 'object', got 'objekt'"},
    {"MissingColon", "object Form1 TForm1\nend\n", "line 1: expected ':', got 'TForm1'"},
    {"OtherFormClass", "object Form1: TForm2\nend\n",
     "line 1: the layout is for class TForm2, but the form is a TForm1"},
    {"UnknownClass", kHead + "  object Button1: TFoo\n  end\nend\n",
     "line 2: object Button1: unknown class 'TFoo'"},
    {"UnknownField", kHead + "  object Button2: TButton\n  end\nend\n",
     "line 2: object Button2: the form class TForm1 has no field Button2"},
    {"DuplicateName", kHead + kButton + "  end\n" + kButton + "  end\nend\n",
     "line 4: object Button1: a component named Button1 already exists"},
    {"ChildOfAButton", kHead + kButton + "    object Button1: TButton\n    end\n  end\nend\n",
     "line 3: object Button1: Button1 cannot hold other controls"},
    {"UnknownProperty", kHead + "  Lefty = 1\nend\n",
     "line 2: object Form1: unknown property Lefty"},
    {"UnknownSubProperty", kHead + "  Font.Weight = 1\nend\n",
     "line 2: object Form1: unknown property Font.Weight"},
    {"ButtonHasNoColor", kHead + kButton + "    Color = clRed\n  end\nend\n",
     "line 3: object Button1: unknown property Color"},
    {"UnknownColour", kHead + "  Color = clPink\nend\n",
     "line 2: object Form1, property Color: unknown colour 'clPink'"},
    {"ColourOutOfRange", kHead + "  Color = -1\nend\n",
     "line 2: object Form1, property Color: -1 is not a colour (0 to 16777215)"},
    {"UnknownMethod", kHead + kButton + "    OnClick = Button2Click\n  end\nend\n",
     "line 3: object Button1, property OnClick: the form class TForm1 has no method Button2Click"},
    {"MethodAsString", kHead + kButton + "    OnClick = 'Button1Click'\n  end\nend\n",
     "line 3: object Button1, property OnClick: expected a method name, got a string"},
    {"NumberAsString", kHead + "  Width = 'wide'\nend\n",
     "line 2: object Form1, property Width: expected a number, got a string"},
    {"StringAsNumber", kHead + "  Caption = 5\nend\n",
     "line 2: object Form1, property Caption: expected a string, got a number"},
    {"NotABoolean", kHead + "  OldCreateOrder = Maybe\nend\n",
     "line 2: object Form1, property OldCreateOrder: expected True or False, got 'Maybe'"},
    {"PositionOutOfRange", kHead + "  Left = 32768\nend\n",
     "line 2: object Form1, property Left: 32768 is out of range (-32768 to 32767)"},
    {"NegativeSize", kHead + kButton + "    Width = -1\n  end\nend\n",
     "line 3: object Button1, property Width: -1 is out of range (0 to 32767)"},
    {"ZeroDensity", kHead + "  PixelsPerInch = 0\nend\n",
     "line 2: object Form1, property PixelsPerInch: 0 is out of range (1 to 32767)"},
    {"HugeNumber", kHead + "  Left = 123456789012345678901234567890\nend\n",
     "line 2: number '123456789012345678901234567890' is out of range"},
    {"MalformedNumber", kHead + "  Left = 12px\nend\n", "line 2: malformed number '12p'"},
    {"UnknownCharset", kHead + "  Font.Charset = KLINGON_CHARSET\nend\n",
     "line 2: object Form1, property Font.Charset: unknown character set 'KLINGON_CHARSET'"},
    {"UnknownFontStyle", kHead + "  Font.Style = [fsBold, fsWide]\nend\n",
     "line 2: object Form1, property Font.Style: unknown font style 'fsWide'"},
    {"StyleNotASet", kHead + "  Font.Style = fsBold\nend\n",
     "line 2: object Form1, property Font.Style: expected a set of font styles, got an identifier"},
    {"UnclosedSet", kHead + "  Font.Style = [fsBold\nend\n",
     "line 2: object Form1, property Font.Style: expected ',' or ']' in a set, got 'end'"},
    {"EmptyFontName", kHead + "  Font.Name = ''\nend\n",
     "line 2: object Form1, property Font.Name: a font name must not be empty"},
    {"MissingEquals", kHead + "  Left 5\nend\n",
     "line 2: object Form1, property Left: expected '=', got number 5"},
    {"MissingValue", kHead + "  Left =\nend\n",
     "line 2: object Form1, property Left: expected a value, got 'end'"},
    {"TrailingOnLine", kHead + "  Left = 1 2\nend\n",
     "line 2: unexpected number 2 at the end of the line"},
    {"UnterminatedString", kHead + "  Caption = 'Form1\nend\n", "line 2: unterminated string"},
    {"StrayCharacter", kHead + "  Left = @\nend\n", "line 2: unexpected character '@'"},
    {"BinaryJunk", kHead + std::string("  \0\xff", 4) + "\nend\n",
     "line 2: unexpected character '\\x00'"},
    {"MissingEnd", kHead + "  Left = 1\n",
     "line 3: missing 'end' for object Form1 opened at line 1"},
    {"MissingChildEnd", kHead + kButton + "    Left = 1\nend\n",
     "line 5: missing 'end' for object Form1 opened at line 1"},
    {"TextAfterTheLastEnd", kHead + "end\nobject Form2: TForm1\n",
     "line 3: unexpected 'object' after the last 'end'"},
};

class LayoutReaderErrors : public ::testing::TestWithParam<TBadLayout> {};

TEST_P(LayoutReaderErrors, NameWhatAndWhere) {
  const TBadLayout& c = GetParam();
  // Each row gets a fresh form, since a failed read may leave some properties set and controls
  // created.
  TForm1 form(nullptr);
  try {
    ReadLayout(form, c.Text, "TFORM1");
    // Reached only when ReadLayout returns normally. An exception of another type passes the catch
    // below, and GoogleTest reports it as a failure.
    FAIL() << "no error for " << c.Name;
  } catch (const EReadError& e) {
    // The whole text is compared, so a changed word, line number or prefix fails the row.
    EXPECT_EQ(std::string(e.what()), "Error reading TFORM1, " + c.Message);
  }
}

// The lambda names each test after its row instead of its index, so one row can be picked with a
// filter.
INSTANTIATE_TEST_SUITE_P(Table, LayoutReaderErrors, ::testing::ValuesIn(kBadLayouts),
                         [](const auto& info) { return info.param.Name; });

// Every cut of the real layout short of its end fails cleanly (under the sanitizers: no leak of
// the controls created before the cut, no invalid access).
TEST(LayoutReader, EveryTruncationIsAReadError) {
  const std::string text = StoredLayout();
  // One past the last character that is not a newline, which is just after the final 'end'. Losing
  // only trailing newlines leaves a complete layout, so such cuts are left out. For a text ending
  // in "end\n", the longest cut tried still ends in "en".
  const std::size_t end = text.find_last_not_of("\n") + 1;
  for (std::size_t cut = 0; cut < end; ++cut) {
    // Made anew for each cut, so its destructor runs before the next one and a control left behind
    // shows up as a leak.
    TForm1 form(nullptr);
    EXPECT_THROW(ReadLayout(form, text.substr(0, cut), "TFORM1"), EReadError) << "cut at " << cut;
  }
}

}  // namespace
