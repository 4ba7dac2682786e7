// The compressions EXR and TIFF outputs take, by OpenImageIO's names: one
// list that --help, the check of --compression and the writer read.
#pragma once

#include <string>

namespace cli {

// EXR's zip and dwaa/dwab take a level after a colon ("dwaa:45").
inline constexpr const char* kExrCompressions[] = {"none",  "rle", "zips", "zip",  "piz",
                                                   "pxr24", "b44", "b44a", "dwaa", "dwab"};
inline constexpr const char* kTiffCompressions[] = {"none", "lzw", "zip", "packbits"};

template <std::size_t N>
std::string ListedCompressions(const char* const (&names)[N]) {
  std::string text;
  for (const char* name : names) text += (text.empty() ? "" : ", ") + std::string(name);
  return text;
}

inline std::string CompressionHelpText() {
  return "EXR and TIFF compression: EXR " + ListedCompressions(kExrCompressions) +
         " (zip and dwa with :LEVEL); TIFF " + ListedCompressions(kTiffCompressions) +
         " (default: the input's when it is the same format, else zip)";
}

}  // namespace cli
