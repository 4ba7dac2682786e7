/*
 * Turns an option's text into a standalone_host::Track, constant or keyed. ParseTrack cuts the
 * text at commas and each key at its first '@' and then at ':', handing the pieces to value_of,
 * ParseTime and ParseKind. The caller's value_of decides what a value may be, so names and numbers
 * share one path. A malformed time or kind throws CliError starting with the option's name, so no
 * partial track comes back.
 */
#include "options/keyframe_parsing.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "cli_error.h"

namespace cli {

namespace {

// Empty parts are kept, so "a,,b" gives three and "" gives one. The result is therefore never
// empty, and ParseTrack can read time_and_kind[0] without a check.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

double ParseTime(const std::string& option, const std::string& text, const FrameRate& rate) {
  if (text.empty()) throw CliError(option + ": a key has no time after '@'");
  const char unit = text.back();
  if (unit == 'f') {
    const double frames = ParseNumber(option, text.substr(0, text.size() - 1));
    // Frames divided by num/den: "60f" at 30000/1001 is 60 * 1001 / 30000 = 2.002 seconds.
    return frames * static_cast<double>(rate.den) / static_cast<double>(rate.num);
  }
  return ParseNumber(option, unit == 's' ? text.substr(0, text.size() - 1) : text);
}

standalone_host::Interpolation ParseKind(const std::string& option, const std::string& text) {
  if (text == "linear") return standalone_host::Interpolation::kLinear;
  if (text == "hold") return standalone_host::Interpolation::kHold;
  if (text == "ease") return standalone_host::Interpolation::kEase;
  throw CliError(option + ": '" + text + "' is not linear, hold or ease");
}

}  // namespace

// The whole text must be consumed: "12px" stops at the 'p' and is refused. strtod itself accepts
// "nan" and turns "1e999" into infinity, which the isfinite test rejects.
double ParseNumber(const std::string& option, const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // strtod also reads hexadecimal ("0x10"), which nobody means here.
  if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value) ||
      text.find_first_of("xXpP") != std::string::npos) {
    throw CliError(option + ": '" + text + "' is not a finite decimal number");
  }
  return value;
}

standalone_host::Track ParseTrack(const std::string& option, const std::string& text,
                                  const FrameRate& rate,
                                  const std::function<double(const std::string&)>& value_of) {
  const std::vector<std::string> keys = Split(text, ',');
  // Only a lone value may omit its time; "1,2" goes on to the loop and fails there for lack of
  // '@'.
  if (keys.size() == 1 && text.find('@') == std::string::npos) {
    return standalone_host::Track(value_of(text));
  }
  std::vector<standalone_host::Key> parsed;
  for (const std::string& key : keys) {
    const std::size_t at = key.find('@');
    if (at == std::string::npos) {
      throw CliError(option + ": '" + key + "' needs a time: VALUE@TIME, as in 240@2s");
    }
    const std::vector<std::string> time_and_kind = Split(key.substr(at + 1), ':');
    if (time_and_kind.size() > 2) throw CliError(option + ": '" + key + "' has more than one ':'");
    standalone_host::Key k;
    k.value = value_of(key.substr(0, at));
    k.seconds = ParseTime(option, time_and_kind[0], rate);
    if (time_and_kind.size() == 2) k.to_next = ParseKind(option, time_and_kind[1]);
    // Compared in seconds, so units may mix: at 24 fps "0@1s,5@30f" is 1 then 1.25. Equal times
    // are refused too.
    if (!parsed.empty() && !(k.seconds > parsed.back().seconds)) {
      throw CliError(option + ": the keys' times must increase ('" + key + "')");
    }
    parsed.push_back(k);
  }
  return standalone_host::Track(std::move(parsed));
}

}  // namespace cli
