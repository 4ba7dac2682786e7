/*
 * Turns the typed text of a setting into a Track: one constant value, or comma-separated keys of
 * the form VALUE@TIME with an optional :KIND. ParseTrackText splits the text and hands the pieces
 * to the value, time and kind parsers. Each of these returns an empty string for success or a
 * message for the user, and the first message ends the parse with the caller's track unchanged.
 */
#include "pantoglide/key_syntax.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace pantoglide {

namespace {

// Empty pieces are kept, so a trailing comma yields an empty last key, which is then refused for
// having no time.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

std::string Quoted(std::string_view text) {
  std::string quoted(1, '\'');
  quoted.append(text);
  quoted.push_back('\'');
  return quoted;
}

std::string NotANumber(std::string_view text) {
  return Quoted(text) + " is not a finite decimal number";
}

// One value of the setting; empty, or what is wrong with it.
std::string ParseValue(Setting setting, std::string_view text, double* value) {
  // A tiling mode is given by name but kept as its number in the same double as other settings;
  // MoveAt casts it back.
  if (setting == Setting::kTiling) {
    const std::optional<TilingMode> mode = TilingModeNamed(text);
    if (!mode) return Quoted(text) + " is not " + TilingNamesText();
    *value = *mode;
    return {};
  }
  if (!ParseFiniteNumber(text, value)) return NotANumber(text);
  return SettingProblem(setting, *value, text);
}

std::string ParseTime(std::string_view text, std::int64_t rate_num, std::int64_t rate_den,
                      double* seconds) {
  if (text.empty()) return "a key has no time after '@'";
  const char unit = text.back();
  const std::string_view number =
      unit == 'f' || unit == 's' ? text.substr(0, text.size() - 1) : text;
  if (!ParseFiniteNumber(number, seconds)) return NotANumber(number);
  // Frames become seconds through the rate: 48f at 24/1 is 48 * 1 / 24 = 2 s. A number without a
  // unit is already in seconds.
  if (unit == 'f')
    *seconds = *seconds * static_cast<double>(rate_den) / static_cast<double>(rate_num);
  return {};
}

std::string ParseKind(std::string_view text, Interpolation* kind) {
  if (text == "linear") {
    *kind = Interpolation::kLinear;
  } else if (text == "hold") {
    *kind = Interpolation::kHold;
  } else if (text == "ease") {
    *kind = Interpolation::kEase;
  } else {
    return Quoted(text) + " is not linear, hold or ease";
  }
  return {};
}

}  // namespace

bool ParseFiniteNumber(std::string_view text, double* value) {
  // strtod also reads hexadecimal ("0x10"), which nobody means here.
  if (text.empty() || text.find_first_of("xXpP") != std::string_view::npos) return false;
  // strtod needs a terminating null, which a string_view need not have, hence the copy.
  const std::string own(text);
  char* end = nullptr;
  const double number = std::strtod(own.c_str(), &end);
  // The whole text must be consumed, so "12abc" fails, and "inf" or "nan" fails the finite test.
  if (end != own.c_str() + own.size() || !std::isfinite(number)) return false;
  *value = number;
  return true;
}

std::string ParseTrackText(Setting setting, std::string_view text, std::int64_t rate_num,
                           std::int64_t rate_den, Track* track) {
  if (text.find('@') == std::string_view::npos && text.find(',') == std::string_view::npos) {
    double value = 0.0;
    std::string problem = ParseValue(setting, text, &value);
    if (problem.empty()) *track = Track(value);
    return problem;
  }
  std::vector<Key> parsed;
  for (const std::string_view key : Split(text, ',')) {
    const std::size_t at = key.find('@');
    if (at == std::string_view::npos) {
      return Quoted(key) + " needs a time: VALUE@TIME, as in 240@2s";
    }
    // "240@2s:ease" gives the value "240", then "2s" and "ease". A second '@' stays in the time
    // and fails there as a number.
    const std::vector<std::string_view> time_and_kind = Split(key.substr(at + 1), ':');
    if (time_and_kind.size() > 2) return Quoted(key) + " has more than one ':'";
    Key k;
    std::string problem = ParseValue(setting, key.substr(0, at), &k.value);
    if (problem.empty()) problem = ParseTime(time_and_kind[0], rate_num, rate_den, &k.seconds);
    if (problem.empty() && time_and_kind.size() == 2) {
      problem = ParseKind(time_and_kind[1], &k.to_next);
    }
    if (!problem.empty()) return problem;
    if (setting == Setting::kTiling && k.to_next == Interpolation::kEase) {
      return "a menu has no in-betweens, so its keys always hold (no :ease)";
    }
    // Track's lookup searches by time and divides by the gap between neighbours, so equal times
    // are refused too. The comparison is in seconds: at 24/1, 24f and 1s clash.
    if (!parsed.empty() && !(k.seconds > parsed.back().seconds)) {
      return "the keys' times must increase (" + Quoted(key) + ")";
    }
    parsed.push_back(k);
  }
  *track = Track(std::move(parsed));
  return {};
}

}  // namespace pantoglide
