// Parsing of the render command's compound options; every failure names
// the option and what is wrong with it.
#include "options/option_parsing.h"

#include <cmath>
#include <filesystem>
#include <numeric>
#include <regex>

#include "cli_error.h"
#include "files/file_formats.h"
#include "files/path_names.h"

namespace cli {

namespace {

// Reads 1 to 12 decimal digits; `what` starts the error message. A sign, a space or an empty text
// is refused, so callers get a value of 0 or more. The length limit keeps std::stoll far from
// overflowing.
std::int64_t ParseWhole(const std::string& text, const std::string& what) {
  if (text.empty() || text.size() > 12 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    throw CliError(what + ": '" + text + "' is not a whole number");
  }
  return std::stoll(text);
}

}  // namespace

// The text is tried as a short NTSC name, then as a ratio, then as a decimal. The last two are
// reduced to keep FrameRate in lowest terms: "50/2" gives 25/1, and "12.5" gives 125/10, then
// 25/2.
FrameRate ParseFrameRate(const std::string& text) {
  // The NTSC rates by their usual short names, as ffmpeg reads them.
  static const struct {
    const char* name;
    FrameRate rate;
  } kNtsc[] = {{"23.976", {24000, 1001}}, {"23.98", {24000, 1001}}, {"29.97", {30000, 1001}},
               {"47.952", {48000, 1001}}, {"59.94", {60000, 1001}}, {"119.88", {120000, 1001}}};
  // The names go first because kDecimal matches them too: "23.976" would become 23976/1000 =
  // 2997/125 instead of 24000/1001.
  for (const auto& ntsc : kNtsc) {
    if (text == ntsc.name) return ntsc.rate;
  }
  static const std::regex kRatio(R"(^(\d{1,9})/(\d{1,9})$)");
  static const std::regex kDecimal(R"(^(\d{1,9})(?:\.(\d{1,6}))?$)");
  std::smatch m;
  std::int64_t num = 0;
  std::int64_t den = 1;
  if (std::regex_match(text, m, kRatio)) {
    num = std::stoll(m[1]);
    den = std::stoll(m[2]);
  } else if (std::regex_match(text, m, kDecimal)) {
    const std::string fraction = m[2].matched ? m[2].str() : "";
    // Joining the digits drops the decimal point, and the power of ten below makes up for it. At
    // most 9 + 6 = 15 digits fit easily in 64 bits.
    num = std::stoll(m[1].str() + fraction);
    den = static_cast<std::int64_t>(std::pow(10, fraction.size()));
  } else {
    throw CliError("--fps: '" + text + "' is not a frame rate (24, 29.97 or 30000/1001)");
  }
  // Must come before the reduction: for "0/0" std::gcd returns 0, and the lines below would divide
  // by it.
  if (num == 0 || den == 0) throw CliError("--fps: '" + text + "' is not a positive frame rate");
  const std::int64_t common = std::gcd(num, den);
  num /= common;
  den /= common;
  // Checked after the reduction, so "3000.000000" passes: 3000000000/1000000 is over the limit as
  // typed but reduces to 3000/1.
  if (num > 0x7FFFFFFF || den > 0x7FFFFFFF) {
    throw CliError("--fps: '" + text + "' needs more precision than the host's time base holds");
  }
  return {num, den};
}

FrameRange ParseFrameRange(const std::string& text) {
  const std::size_t dash = text.find('-');
  if (dash == std::string::npos) throw CliError("--frames: '" + text + "' is not A-B");
  // The split is at the first dash and ParseWhole takes no sign, so "-5-10" fails on its empty
  // left part. "7-7" is a range of one frame.
  FrameRange range{ParseWhole(text.substr(0, dash), "--frames"),
                   ParseWhole(text.substr(dash + 1), "--frames")};
  if (range.last < range.first) {
    throw CliError("--frames: '" + text + "' ends before it starts");
  }
  return range;
}

PixelRect ParseRegion(const std::string& text) {
  static const std::regex kRegion(
      R"(^\s*(-?\d{1,6})\s*,\s*(-?\d{1,6})\s*,\s*(-?\d{1,6})\s*,\s*(-?\d{1,6})\s*$)");
  std::smatch m;
  if (!std::regex_match(text, m, kRegion)) {
    throw CliError("--region: '" + text + "' is not L,T,R,B in pixels");
  }
  // The pattern allows at most six digits a part, so std::stoi cannot overflow. Edges may be
  // negative: "-10,0,10,5" is 20 pixels wide and 5 high.
  const PixelRect r{std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4])};
  if (r.right <= r.left || r.bottom <= r.top) {
    throw CliError("--region: '" + text + "' is empty (right must exceed left, bottom top)");
  }
  return r;
}

std::pair<int, int> ParseDownsample(const std::string& text) {
  const std::size_t comma = text.find(',');
  // Without a comma, substr(0, npos) is the whole text and y copies x: "2" gives {2, 2}. A second
  // comma ends up in y's text, where ParseWhole refuses it.
  const std::int64_t x = ParseWhole(text.substr(0, comma), "--downsample");
  const std::int64_t y =
      comma == std::string::npos ? x : ParseWhole(text.substr(comma + 1), "--downsample");
  if (x < 1 || y < 1 || x > 256 || y > 256) {
    throw CliError("--downsample: '" + text + "' must be 1 to 256 on each axis");
  }
  return {static_cast<int>(x), static_cast<int>(y)};
}

std::string AtPaddingHint(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t at = path.find('@', slash == std::string::npos ? 0 : slash + 1);
  return at == std::string::npos
             ? ""
             : " (@ padding is not a frame-number field here; use #### or %04d)";
}

// Splits the path around its frame-number field: "out/shot_####.png" gives prefix "out/shot_",
// suffix ".png" and width 4. "%04d" gives the same width, and "%d" gives 0, which means no
// padding. The folder goes back in front of the prefix, so FramePath builds a full path.
std::optional<FramePattern> FindFramePattern(const std::string& full_path) {
  // Only the file name's own field counts: a # in a folder name does not.
  const std::size_t slash = full_path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : full_path.substr(0, slash + 1);
  const std::string path = full_path.substr(folder.size());
  static const std::regex kPrintf(R"(%(0?)(\d*)d)");
  std::smatch m;
  const std::size_t hash = path.find('#');
  const bool has_printf = std::regex_search(path, m, kPrintf);
  if (hash != std::string::npos && has_printf) {
    throw CliError(full_path +
                   ": use either a run of # or a %d field for the frame number, not both");
  }
  if (hash != std::string::npos) {
    const std::size_t end = path.find_first_not_of('#', hash);
    // A run of # that ends the name leaves `end` at npos, so the name's length stands in for it;
    // the suffix is then empty.
    const std::size_t stop = end == std::string::npos ? path.size() : end;
    if (path.find('#', stop) != std::string::npos) {
      throw CliError(full_path + ": more than one run of # in the file name");
    }
    return FramePattern{folder + path.substr(0, hash), path.substr(stop),
                        static_cast<int>(stop - hash)};
  }
  if (has_printf) {
    const int width = m[2].length() > 0 ? std::stoi(m[2]) : 0;
    if (width > 12) throw CliError(full_path + ": the frame-number field is too wide");
    const std::string rest = m.suffix();
    // This overload takes no match object, so `m` still describes the first field when m.prefix()
    // is read below.
    if (std::regex_search(rest, kPrintf)) {
      throw CliError(full_path + ": more than one frame-number field in the file name");
    }
    return FramePattern{folder + m.prefix().str(), rest, width};
  }
  return std::nullopt;
}

// Pads with zeros up to the width but never cuts: at width 4, frame 7 is "0007" and frame 12345
// stays "12345".
std::string FramePath(const FramePattern& pattern, std::int64_t frame) {
  std::string number = std::to_string(frame);
  if (static_cast<int>(number.size()) < pattern.width) {
    number.insert(0, pattern.width - number.size(), '0');
  }
  return pattern.prefix + number + pattern.suffix;
}

std::array<std::uint8_t, 3> ParseBackground(const std::string& text) {
  if (text == "black") return {0, 0, 0};
  if (text == "white") return {255, 255, 255};
  static const std::regex kHex(R"(^#([0-9a-fA-F]{2})([0-9a-fA-F]{2})([0-9a-fA-F]{2})$)");
  static const std::regex kTriple(R"(^\s*(\d{1,3})\s*,\s*(\d{1,3})\s*,\s*(\d{1,3})\s*$)");
  std::smatch m;
  std::array<std::uint8_t, 3> colour{};
  if (std::regex_match(text, m, kHex)) {
    for (int i = 0; i < 3; ++i)
      colour[i] = static_cast<std::uint8_t>(std::stoi(m[i + 1], nullptr, 16));
    return colour;
  }
  if (std::regex_match(text, m, kTriple)) {
    for (int i = 0; i < 3; ++i) {
      const int v = std::stoi(m[i + 1]);
      // Three digits can reach 999, which the cast to uint8_t would wrap, so the value is checked
      // first.
      if (v > 255) throw CliError("--background: '" + text + "' has a part above 255");
      colour[i] = static_cast<std::uint8_t>(v);
    }
    return colour;
  }
  throw CliError("--background: '" + text + "' is not black, white, #RRGGBB or R,G,B");
}

std::optional<std::int64_t> FrameOfFileName(const FramePattern& pattern, const std::string& name) {
  const std::size_t slash = pattern.prefix.find_last_of('/');
  const std::string lead =
      slash == std::string::npos ? pattern.prefix : pattern.prefix.substr(slash + 1);
  // The name must be longer than lead and suffix together, which leaves at least one character for
  // the number and keeps the two from overlapping. It also keeps the size subtractions from going
  // below zero.
  if (name.size() <= lead.size() + pattern.suffix.size() || name.rfind(lead, 0) != 0 ||
      name.compare(name.size() - pattern.suffix.size(), std::string::npos, pattern.suffix) != 0) {
    return std::nullopt;
  }
  const std::string digits =
      name.substr(lead.size(), name.size() - lead.size() - pattern.suffix.size());
  if (digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  const std::int64_t n = std::stoll(digits);
  // "0012" is frame 12 of "####" but not of "%d".
  const FramePattern name_only{lead, pattern.suffix, pattern.width};
  // Writing the number back and comparing gives each frame one accepted spelling: at width 4, "12"
  // comes back as "0012" and is refused, while "12345" passes.
  if (FramePath(name_only, n) != name) return std::nullopt;
  return n;
}

std::set<std::int64_t> FramesOnDisk(const FramePattern& pattern) {
  std::set<std::int64_t> frames;
  // With an error_code, a folder that cannot be opened gives an iterator with no entries, so the
  // result is an empty set instead of an exception.
  std::error_code error;
  // The folder of a name that starts with the prefix.
  for (const auto& entry :
       std::filesystem::directory_iterator(Directory(pattern.prefix + "x"), error)) {
    if (const auto n = FrameOfFileName(pattern, entry.path().filename().string())) {
      frames.insert(*n);
    }
  }
  return frames;
}

bool IsVideoPath(const std::string& path) { return FormatOf(path).written_as_video; }

}  // namespace cli
