// What the programs that write editors' descriptions of the filter share
// (Kdenlive's XML, Shotcut's QML): the order the controls are shown in,
// numbers as the descriptions write them, and a file written whole or not
// at all. They run on the build machine.
#pragma once

#include <cstdio>
#include <string>

#include "frei0r/frei0r_params.h"

namespace editor_writing {

// The order an editor shows the controls in: the move, then the blur.
inline constexpr frei0r_params::Index kShownOrder[] = {
    frei0r_params::kDistanceFine, frei0r_params::kDirection,    frei0r_params::kSpeedFine,
    frei0r_params::kTiling,       frei0r_params::kShutterAngle, frei0r_params::kSamples,
    frei0r_params::kFrameRate};

// Whether every parameter an editor shows has its place in kShownOrder;
// names the first that has none on stderr.
inline bool EveryShownParameterPlaced(const char* tool) {
  for (int index = 0; index < frei0r_params::kCount; ++index) {
    bool placed = false;
    for (int shown : kShownOrder) placed = placed || shown == index;
    if (frei0r_params::kParams[index].editor != frei0r_params::Editor::kHidden && !placed) {
      std::fprintf(stderr, "%s: parameter %d is shown but has no place\n", tool, index);
      return false;
    }
  }
  return true;
}

inline std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.10g", v);
  return text;
}

// Writes the text to the path; on failure says so and leaves no file.
inline bool WriteWhole(const std::string& path, const std::string& text, const char* tool) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) {
    std::perror(path.c_str());
    return false;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  if (std::fclose(out) != 0 || !written) {
    std::fprintf(stderr, "%s: could not write %s\n", tool, path.c_str());
    std::remove(path.c_str());
    return false;
  }
  return true;
}

}  // namespace editor_writing
