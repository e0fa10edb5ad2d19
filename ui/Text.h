// Text in the object layer is UTF-8. What comes from outside (a file name) is made valid first;
// case mapping is the platform's Unicode tables, never the user's locale.
#pragma once

#include <string>
#include <string_view>

// Bytes with each ill-formed sequence (its longest malformed start, as Unicode recommends)
// replaced by U+FFFD, so that what is built from them is valid UTF-8.
std::string ValidUtf8(std::string_view Bytes);

// Text (valid UTF-8) in lower case by the Unicode default case mapping, whatever the locale.
// Before is the text that precedes it, for mappings that depend on what comes before (a final
// sigma); a platform whose mapping takes no context ignores it.
std::string LowerCase(std::string_view Text, std::string_view Before = {});
