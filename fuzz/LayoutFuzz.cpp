// SPDX-License-Identifier: MIT
// Feeds arbitrary text to the layout reader, as the stored layout of a fresh TForm1. The reader
// builds the form as it reads, so a failure part-way leaves a half-built form that must still
// come apart cleanly. Every failure must be an EReadError that says where.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/Unit1.h"
#include "ui/Exception.h"
#include "ui/LayoutReader.h"

namespace {

[[noreturn]] void Fault(const char* What, const char* Detail) {
  std::fprintf(stderr, "layout reader: %s: %s\n", What, Detail);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string_view text(reinterpret_cast<const char*>(Data), Size);
  TForm1 form(nullptr);
  try {
    ReadLayout(form, text, "TFORM1");
  } catch (const EReadError& e) {
    if (!std::string_view(e.what()).starts_with("Error reading TFORM1, line "))
      Fault("an error that does not name its line", e.what());
    return 0;
  } catch (const std::exception& e) {
    Fault("a failure other than EReadError", e.what());
  }
  // What was read is then scaled for a denser screen; that must not overflow either.
  form.SelectFirst();
  form.ScaleForDensity(144);
  if (form.Button1 && form.Button1->Owner() != &form) Fault("Button1 is not owned by the form", "");
  return 0;
}
