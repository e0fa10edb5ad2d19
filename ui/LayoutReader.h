// SPDX-License-Identifier: MIT
// Reads a stored form layout: an object tree in plain text,
//
//   object Form1: TForm1
//     Caption = 'Form1'
//     Font.Height = -11
//     object Button1: TButton
//       OnClick = Button1Click
//     end
//   end
//
// Every malformed or unknown entry is an EReadError naming the line, the object and the property.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/Color.h"
#include "ui/Component.h"
#include "ui/Geometry.h"

class TComponent;
class TControl;
class TForm;
struct TFormClass;

struct TValue {
  enum TKind { Integer, String, Ident, Set };
  TKind Kind = Integer;
  long long Int = 0;
  std::string Text;                // a string's contents or an identifier
  std::vector<std::string> Items;  // a set's members
};

// Turns stored values into property values; each failure is an EReadError whose message says what
// was expected (the parser adds where).
class TReader {
 public:
  TReader(TForm& Root, const TFormClass* Class) : FRoot(Root), FClass(Class) {}

  int Integer(const TValue& Value, int Min, int Max) const;
  bool Boolean(const TValue& Value) const;
  std::string String(const TValue& Value) const;
  TColor Color(const TValue& Value) const;
  TNotifyEvent Method(const TValue& Value) const;
  int Charset(const TValue& Value) const;
  std::uint8_t FontStyles(const TValue& Value) const;

 private:
  TForm& FRoot;
  const TFormClass* FClass;
};

// The control classes a layout may create by name. Each registers itself once, before main,
// under a name that lives as long as the program (a literal: it is kept, not copied).
using TControlFactory = TControl* (*)(TComponent* Owner);
void RegisterControlClass(std::string_view ClassName, TControlFactory Factory);
// The factory registered under ClassName, or null.
TControlFactory FindControlClass(std::string_view ClassName);

// Reads Text, the layout resource called ResourceName, into Form and its new child controls.
void ReadLayout(TForm& Form, std::string_view Text, std::string_view ResourceName);

// A printable rendering of a value or token for messages.
std::string Quoted(std::string_view Text);
