// SPDX-License-Identifier: MIT
// The layout reader: a tokenizer and a recursive-descent parser that builds the form as it reads,
// so the first bad entry stops it with its line.
#include "ui/LayoutReader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <functional>
#include <map>
#include <utility>

#include "ui/Exception.h"
#include "ui/Form.h"
#include "ui/Published.h"

// Makes untrusted bytes printable for error messages. Only the first 64 bytes are shown, with
// "..." before the closing quote when there were more. Bytes outside printable ASCII become \xNN
// one by one, so a two-byte UTF-8 letter shows as two escapes. Quotes and backslashes in Text pass
// through as they are, so the result is for reading, not for parsing back.
std::string Quoted(std::string_view Text) {
  std::string out = "'";
  for (unsigned char c : Text.substr(0, 64)) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      // An escape takes four characters and the terminator, so eight bytes are enough.
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  if (Text.size() > 64) out += "...";
  return out + "'";
}

namespace {

// Both limits are inclusive and count bytes. The lexer's messages spell the numbers out, so a
// change here has to be made there too.
constexpr std::size_t kMaxIdent = 255;
constexpr std::size_t kMaxString = 32767;

// ---- values ------------------------------------------------------------------------------------

const char* KindName(TValue::TKind Kind) {
  switch (Kind) {
    case TValue::Integer:
      return "a number";
    case TValue::String:
      return "a string";
    case TValue::Ident:
      return "an identifier";
    case TValue::Set:
      return "a set";
  }
  return "a value";
}

// Carries no line or object: TParser::Property catches the error and puts those in front. Being
// noreturn, it lets a conversion end on this call without a return value.
[[noreturn]] void WrongKind(const TValue& Value, const char* Expected) {
  throw EReadError(std::string("expected ") + Expected + ", got " + KindName(Value.Kind));
}

// ---- tokens ------------------------------------------------------------------------------------

struct TToken {
  // End is the default kind, so a fresh token already means the end of the text.
  enum TKind { End, Ident, Integer, String, Symbol };
  TKind Kind = End;
  // For a number this is its spelling, sign included, which Describe shows.
  std::string Text;  // identifier, string contents, or the symbol
  long long Int = 0;
  // The line the token starts on. The parser compares these to enforce one entry a line, since
  // line breaks are not tokens themselves.
  int Line = 1;
};

// Cuts the text into tokens, one for each call of Next, and keeps returning End once the text is
// used up. It holds only a view, so the text must outlive it. Lines are counted in SkipBlanks
// alone, which is enough because no token can contain a line break.
class TLexer {
 public:
  explicit TLexer(std::string_view Text) : FText(Text) {}

  TToken Next() {
    SkipBlanks();
    TToken t;
    t.Line = FLine;
    if (FPos >= FText.size()) return t;
    // Unsigned, because the character tests are undefined for negative values, which plain char
    // may give for bytes above 0x7F.
    const unsigned char c = FText[FPos];
    if (std::isalpha(c) || c == '_') return Ident(t);
    // A sign belongs to a number only with a digit right behind it: "-11" is one token, while "-
    // 11" fails at the sign as an unexpected character.
    if (std::isdigit(c) || ((c == '-' || c == '+') && FPos + 1 < FText.size() &&
                            std::isdigit(static_cast<unsigned char>(FText[FPos + 1]))))
      return Number(t);
    if (c == '\'') return String(t);
    if (c == ':' || c == '=' || c == '.' || c == '[' || c == ']' || c == ',') {
      t.Kind = TToken::Symbol;
      t.Text = static_cast<char>(c);
      ++FPos;
      return t;
    }
    Fail(t.Line, "unexpected character " + Quoted(FText.substr(FPos, 1)));
  }

  [[noreturn]] static void Fail(int Line, const std::string& What) {
    throw EReadError("line " + std::to_string(Line) + ": " + What);
  }

 private:
  void SkipBlanks() {
    while (FPos < FText.size()) {
      const char c = FText[FPos];
      // '\r' counts as a blank, so a CRLF ending advances the line once.
      if (c == '\n') {
        ++FLine;
      } else if (c != ' ' && c != '\t' && c != '\r') {
        return;
      }
      ++FPos;
    }
  }

  TToken Ident(TToken& t) {
    const std::size_t start = FPos;
    while (FPos < FText.size() &&
           (std::isalnum(static_cast<unsigned char>(FText[FPos])) || FText[FPos] == '_'))
      ++FPos;
    if (FPos - start > kMaxIdent) Fail(t.Line, "identifier longer than 255 characters");
    t.Kind = TToken::Ident;
    t.Text = FText.substr(start, FPos - start);
    return t;
  }

  TToken Number(TToken& t) {
    const std::size_t start = FPos;
    const bool negative = FText[FPos] == '-';
    if (FText[FPos] == '-' || FText[FPos] == '+') ++FPos;
    // The digits are converted without their sign, since from_chars on an unsigned type accepts
    // none.
    const std::size_t digits = FPos;
    while (FPos < FText.size() && std::isdigit(static_cast<unsigned char>(FText[FPos]))) ++FPos;
    const std::string_view text = FText.substr(start, FPos - start);
    unsigned long long magnitude = 0;
    auto [end, ec] = std::from_chars(FText.data() + digits, FText.data() + FPos, magnitude);
    (void)end;
    // Anything beyond 32 bits is out of range for every property; keep it as an int64 saturated.
    if (ec != std::errc() || magnitude > (1ULL << 62))
      Fail(t.Line, "number " + Quoted(text) + " is out of range");
    t.Kind = TToken::Integer;
    // The magnitude is at most 2^62 here, so neither the cast nor the negation can overflow.
    // Narrower limits are left to TReader::Integer, which knows the property's range.
    t.Int = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    t.Text = text;
    // A letter glued to the digits is an error rather than the start of a new token: "12px" is
    // reported as '12p', up to the first character that does not fit.
    if (FPos < FText.size() &&
        (std::isalpha(static_cast<unsigned char>(FText[FPos])) || FText[FPos] == '_'))
      Fail(t.Line, "malformed number " + Quoted(FText.substr(start, FPos + 1 - start)));
    return t;
  }

  TToken String(TToken& t) {
    ++FPos;  // opening quote
    for (;;) {
      // Strings end on the line they start on, so a forgotten quote is reported at its own line
      // instead of swallowing the entries below.
      if (FPos >= FText.size() || FText[FPos] == '\n' || FText[FPos] == '\r')
        Fail(t.Line, "unterminated string");
      const char c = FText[FPos++];
      if (c == '\'') {
        // 'It''s' gives It's, and '''' gives a single quote.
        if (FPos < FText.size() && FText[FPos] == '\'') {
          ++FPos;  // '' stands for one quote
        } else {
          break;
        }
      }
      // Tested before the append, so 32767 bytes pass and one more fails. A doubled quote counts
      // once.
      if (t.Text.size() >= kMaxString) Fail(t.Line, "string longer than 32767 characters");
      t.Text += c;
    }
    t.Kind = TToken::String;
    return t;
  }

  std::string_view FText;
  std::size_t FPos = 0;
  int FLine = 1;
};

// ---- parser ------------------------------------------------------------------------------------

// Names to factories, filled from other files' static initialisers. Constant-initialised, so that
// it is there whatever their order, and without the heap: an allocation that fails before main
// could not be caught, and the program would abort before it could say that memory is short.
struct TControlClass {
  std::string_view Name;
  TControlFactory Factory = nullptr;
};
// Only the first gControlClassCount slots are in use, and searches stop there.
constinit std::array<TControlClass, 16> gControlClasses{};
constinit std::size_t gControlClassCount = 0;

// Works with one token of lookahead: each parsing method starts with FTok on the first token of
// its part and leaves it on the first token after. The form is changed while reading, so an error
// leaves the properties already set and the controls already inserted in place.
class TParser {
 public:
  TParser(TForm& Form, std::string_view Text)
      : FForm(Form), FLexer(Text), FReader(Form, Form.ClassInfo()) {
    Advance();
  }

  // The form exists before its layout is read, so the outer header creates nothing: its class must
  // match the form's exactly, case included, and its name is taken over.
  void Read() {
    if (FTok.Kind == TToken::End) TLexer::Fail(FTok.Line, "the layout is empty");
    const int line = FTok.Line;
    ExpectWord("object");
    auto [name, className] = Header();
    const TFormClass* info = FForm.ClassInfo();
    const std::string formClass = info ? info->ClassName : "TForm";
    if (className != formClass)
      TLexer::Fail(line,
                   "the layout is for class " + className + ", but the form is a " + formClass);
    // Set before the body is read, because Child compares each new name with it.
    FForm.Name = name;
    Body(FForm, name, line);
    if (FTok.Kind != TToken::End)
      TLexer::Fail(FTok.Line, "unexpected " + Describe(FTok) + " after the last 'end'");
  }

 private:
  void Advance() { FTok = FLexer.Next(); }

  static std::string Describe(const TToken& t) {
    switch (t.Kind) {
      case TToken::End:
        return "end of the layout";
      case TToken::Ident:
        return "'" + t.Text + "'";
      case TToken::Integer:
        return "number " + t.Text;
      case TToken::String:
        return "string " + Quoted(t.Text);
      case TToken::Symbol:
        return "'" + t.Text + "'";
    }
    return "text";
  }

  // "object" and "end" are ordinary identifiers to the lexer and get their meaning only from where
  // the parser looks for them.
  void ExpectWord(const char* Word) {
    if (FTok.Kind != TToken::Ident || FTok.Text != Word)
      TLexer::Fail(FTok.Line, std::string("expected '") + Word + "', got " + Describe(FTok));
    Advance();
  }

  std::string ExpectIdent(const char* What) {
    if (FTok.Kind != TToken::Ident)
      TLexer::Fail(FTok.Line, std::string("expected ") + What + ", got " + Describe(FTok));
    std::string text = FTok.Text;
    Advance();
    return text;
  }

  void ExpectSymbol(char Symbol) {
    if (FTok.Kind != TToken::Symbol || FTok.Text[0] != Symbol)
      TLexer::Fail(FTok.Line, std::string("expected '") + Symbol + "', got " + Describe(FTok));
    Advance();
  }

  // Each header, property and 'end' stands on a line of its own.
  void ExpectLineEnd(int Line) {
    // FTok is already the token after the entry, so sharing the entry's line means something
    // trails it: "Left = 5 Top = 6" fails at 'Top'.
    if (FTok.Kind != TToken::End && FTok.Line == Line)
      TLexer::Fail(Line, "unexpected " + Describe(FTok) + " at the end of the line");
  }

  // "Name: Class" after "object".
  std::pair<std::string, std::string> Header() {
    const int line = FTok.Line;
    std::string name = ExpectIdent("an object name");
    ExpectSymbol(':');
    std::string className = ExpectIdent("a class name");
    ExpectLineEnd(line);
    return {name, className};
  }

  // Properties and child objects up to the matching 'end'.
  void Body(TControl& Object, const std::string& Name, int OpenLine) {
    for (;;) {
      // Tested first, as the lexer would return End forever. The message names the opening line
      // too, since the missing 'end' is usually far from the end of the text.
      if (FTok.Kind == TToken::End)
        TLexer::Fail(FTok.Line, "missing 'end' for object " + Name + " opened at line " +
                                    std::to_string(OpenLine));
      if (FTok.Kind == TToken::Ident && FTok.Text == "end") {
        // Kept before Advance replaces the token.
        const int line = FTok.Line;
        Advance();
        ExpectLineEnd(line);
        return;
      }
      if (FTok.Kind == TToken::Ident && FTok.Text == "object") {
        Child(Object, Name);
      } else {
        Property(Object, Name);
      }
    }
  }

  // Creates one child of the form and reads its body. The parent, class, name and field are
  // checked before the factory runs, so a failure in those creates no control.
  void Child(TControl& Parent, const std::string& ParentName) {
    const int line = FTok.Line;
    Advance();  // 'object'
    // Named, not a structured binding: clang before 16 cannot capture those in a lambda.
    const auto header = Header();
    const std::string& name = header.first;
    const std::string& className = header.second;
    auto where = [&] { return "object " + name + ": "; };
    // Only the form takes children, so Body and Child never nest deeper than the form and one
    // control.
    if (&Parent != &FForm) TLexer::Fail(line, where() + ParentName + " cannot hold other controls");
    TControlFactory factory = FindControlClass(className);
    if (!factory) TLexer::Fail(line, where() + "unknown class '" + className + "'");
    if (FForm.FindComponent(name) || name == FForm.Name)
      TLexer::Fail(line, where() + "a component named " + name + " already exists");
    const TFormClass* info = FForm.ClassInfo();
    // Each control needs a published field of the same name in the form class. A form without
    // class information has none and so accepts no child objects.
    const TPublishedField* field = info ? info->FindField(name) : nullptr;
    if (!field)
      TLexer::Fail(line, where() + "the form class " + (info ? info->ClassName : "TForm") +
                             " has no field " + name);
    TControl* control = factory(&FForm);
    control->Name = name;
    FForm.InsertControl(control);
    // The control is already in the form at this point and stays there when the field refuses it.
    if (!field->Assign(FForm, control))
      TLexer::Fail(
          line, where() + "field " + name + " is a " + field->ClassName + ", not a " + className);
    Body(*control, name, line);
  }

  void Property(TControl& Object, const std::string& ObjectName) {
    const int line = FTok.Line;
    std::string name = ExpectIdent("a property name or 'end'");
    // A dotted name is joined into one string, so SetProperty receives "Font.Height" whole.
    while (FTok.Kind == TToken::Symbol && FTok.Text == ".") {
      Advance();
      // Two appends, not "." + ...: GCC 12 for 32-bit targets warns falsely on that (-Wrestrict).
      name += '.';
      name += ExpectIdent("a property name after '.'");
    }
    // Captures by reference and is called only on failure, so the text is not built for entries
    // that read well.
    auto where = [&] { return "object " + ObjectName + ", property " + name + ": "; };
    if (FTok.Kind != TToken::Symbol || FTok.Text != "=")
      TLexer::Fail(line, where() + "expected '=', got " + Describe(FTok));
    Advance();
    // Without this test, an empty "Caption =" followed by a line "Left = 3" would take Left as its
    // value.
    if (FTok.Line != line) TLexer::Fail(line, where() + "expected a value, got " + Describe(FTok));
    const TValue value = Value(where);
    // Checked before the property is set, so a line with something trailing it changes nothing.
    ExpectLineEnd(line);
    bool known = false;
    try {
      // Two kinds of failure: false means the object has no such property, an EReadError means the
      // value does not suit it.
      known = Object.SetProperty(name, value, FReader);
    } catch (const EReadError& e) {
      TLexer::Fail(line, where() + e.what());
    }
    if (!known) TLexer::Fail(line, "object " + ObjectName + ": unknown property " + name);
  }

  TValue Value(const std::function<std::string()>& Where) {
    TValue v;
    const int line = FTok.Line;
    switch (FTok.Kind) {
      case TToken::Integer:
        v.Kind = TValue::Integer;
        v.Int = FTok.Int;
        break;
      case TToken::String:
        v.Kind = TValue::String;
        v.Text = FTok.Text;
        break;
      case TToken::Ident:
        v.Kind = TValue::Ident;
        v.Text = FTok.Text;
        break;
      case TToken::Symbol:
        // Set consumes its own tokens up to the bracket, so it returns past the Advance below.
        if (FTok.Text == "[") return Set(Where);
        [[fallthrough]];
      // Reached when the text stops right after '=' with no line break, which the line test in
      // Property lets through.
      case TToken::End:
        TLexer::Fail(line, Where() + "expected a value, got " + Describe(FTok));
    }
    Advance();
    return v;
  }

  // Reads "[a, b]" into Items in the order written. Whether the members exist, or repeat, is left
  // to the conversion that uses them.
  TValue Set(const std::function<std::string()>& Where) {
    TValue v;
    v.Kind = TValue::Set;
    const int line = FTok.Line;
    Advance();  // '['
    if (FTok.Kind == TToken::Symbol && FTok.Text == "]") {
      Advance();
      return v;
    }
    for (;;) {
      // Also refuses a trailing comma: after "[fsBold," an identifier must follow, not ']'.
      if (FTok.Kind != TToken::Ident || FTok.Line != line)
        TLexer::Fail(line, Where() + "expected a set member, got " + Describe(FTok));
      v.Items.push_back(FTok.Text);
      Advance();
      if (FTok.Kind == TToken::Symbol && FTok.Text == "]" && FTok.Line == line) break;
      if (FTok.Kind != TToken::Symbol || FTok.Text != "," || FTok.Line != line)
        TLexer::Fail(line, Where() + "expected ',' or ']' in a set, got " + Describe(FTok));
      Advance();
    }
    Advance();
    return v;
  }

  TForm& FForm;
  TLexer FLexer;
  TReader FReader;
  TToken FTok;
};

}  // namespace

// Registering a name again replaces its factory and takes no new slot, so that works even when the
// table is full.
void RegisterControlClass(std::string_view ClassName, TControlFactory Factory) {
  const auto end = gControlClasses.begin() + gControlClassCount;
  if (auto it = std::find_if(gControlClasses.begin(), end,
                             [&](const TControlClass& C) { return C.Name == ClassName; });
      it != end) {
    it->Factory = Factory;
  } else if (gControlClassCount < gControlClasses.size()) {
    gControlClasses[gControlClassCount++] = {ClassName, Factory};
  } else {
    // Nothing can be thrown before main: the layout that names it says it is unknown.
    std::fprintf(stderr, "too many control classes: %.*s is not registered\n",
                 static_cast<int>(ClassName.size()), ClassName.data());
  }
}

// Names match exactly, case included.
TControlFactory FindControlClass(std::string_view ClassName) {
  const auto end = gControlClasses.begin() + gControlClassCount;
  auto it = std::find_if(gControlClasses.begin(), end,
                         [&](const TControlClass& C) { return C.Name == ClassName; });
  return it == end ? nullptr : it->Factory;
}

// ---- conversions -------------------------------------------------------------------------------

int TReader::Integer(const TValue& Value, int Min, int Max) const {
  if (Value.Kind != TValue::Integer) WrongKind(Value, "a number");
  // Compared as long long before the cast, so 4294967296 is refused rather than cut down to 0.
  // Both bounds are allowed values.
  if (Value.Int < Min || Value.Int > Max)
    throw EReadError(std::to_string(Value.Int) + " is out of range (" + std::to_string(Min) +
                     " to " + std::to_string(Max) + ")");
  return static_cast<int>(Value.Int);
}

// Only the exact words count: "true" is refused by name, and 1 as a value of the wrong kind.
bool TReader::Boolean(const TValue& Value) const {
  if (Value.Kind == TValue::Ident && Value.Text == "True") return true;
  if (Value.Kind == TValue::Ident && Value.Text == "False") return false;
  if (Value.Kind == TValue::Ident)
    throw EReadError("expected True or False, got '" + Value.Text + "'");
  WrongKind(Value, "True or False");
}

std::string TReader::String(const TValue& Value) const {
  if (Value.Kind != TValue::String) WrongKind(Value, "a string");
  return Value.Text;
}

TColor TReader::Color(const TValue& Value) const {
  if (Value.Kind == TValue::Integer) {
    // The range is tested before the cast to TColor. Anything outside it can be given only by a
    // name IdentToColor knows.
    if (Value.Int < 0 || Value.Int > 0xFFFFFF)
      throw EReadError(std::to_string(Value.Int) + " is not a colour (0 to 16777215)");
    return static_cast<TColor>(Value.Int);
  }
  if (Value.Kind != TValue::Ident) WrongKind(Value, "a colour");
  if (auto color = IdentToColor(Value.Text)) return *color;
  throw EReadError("unknown colour '" + Value.Text + "'");
}

TNotifyEvent TReader::Method(const TValue& Value) const {
  if (Value.Kind != TValue::Ident) WrongKind(Value, "a method name");
  // Handlers are looked up in the form's class even when the property belongs to a child control,
  // and Bind ties them to the form being read. Without class information, no method name is found.
  const TPublishedMethod* method = FClass ? FClass->FindMethod(Value.Text) : nullptr;
  if (!method)
    throw EReadError("the form class " + (FClass ? FClass->ClassName : std::string("TForm")) +
                     " has no method " + Value.Text);
  return method->Bind(FRoot);
}

int TReader::Charset(const TValue& Value) const {
  static constexpr std::array<std::pair<std::string_view, int>, 4> kNames{{
      {"ANSI_CHARSET", ANSI_CHARSET},
      {"DEFAULT_CHARSET", DEFAULT_CHARSET},
      {"SYMBOL_CHARSET", SYMBOL_CHARSET},
      {"OEM_CHARSET", OEM_CHARSET},
  }};
  // A number from 0 to 255 is taken as it stands, whether or not it has a name in the table.
  if (Value.Kind == TValue::Integer) return Integer(Value, 0, 255);
  if (Value.Kind != TValue::Ident) WrongKind(Value, "a character set");
  for (const auto& [name, code] : kNames)
    if (name == Value.Text) return code;
  throw EReadError("unknown character set '" + Value.Text + "'");
}

std::uint8_t TReader::FontStyles(const TValue& Value) const {
  static constexpr std::array<std::pair<std::string_view, TFontStyle>, 4> kNames{{
      {"fsBold", fsBold},
      {"fsItalic", fsItalic},
      {"fsUnderline", fsUnderline},
      {"fsStrikeOut", fsStrikeOut},
  }};
  if (Value.Kind != TValue::Set) WrongKind(Value, "a set of font styles");
  // Members are combined with OR: an empty set gives 0 and a repeated style changes nothing. One
  // unknown name rejects the whole set.
  std::uint8_t styles = 0;
  for (const std::string& item : Value.Items) {
    auto it = std::find_if(kNames.begin(), kNames.end(), [&](auto& n) { return n.first == item; });
    if (it == kNames.end()) throw EReadError("unknown font style '" + item + "'");
    styles |= it->second;
  }
  return styles;
}

void ReadLayout(TForm& Form, std::string_view Text, std::string_view ResourceName) {
  try {
    TParser(Form, Text).Read();
  } catch (const EReadError& e) {
    throw EReadError("Error reading " + std::string(ResourceName) + ", " + e.what());
  }
}
