// Words for a POSIX shell, for the lines the command prints or writes for
// one to run: the farm's job scripts, the preview's "Copy as" lines.
#pragma once

#include <string>

namespace cli {

// In single quotes: nothing in it is expanded.
inline std::string SingleQuoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// As it is when the shell takes it so (letters, digits and _./,:@=+-%, and #
// past the first character), else single-quoted: what a reader copies.
inline std::string ShellWord(const std::string& text) {
  constexpr const char* kPlain =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_./,:@=+-%#";
  const bool plain =
      !text.empty() && text.front() != '#' && text.find_first_not_of(kPlain) == std::string::npos;
  return plain ? text : SingleQuoted(text);
}

}  // namespace cli
