/*
 * Finds colour spaces, displays and views in an OpenImageIO configuration and converts frames to
 * float through them. Names are matched in any case and normally come back in the configuration's
 * own spelling, which the later calls take. Prepare or PrepareDisplay comes first: it stores the
 * processors and whether they mix channels, and Convert only reads these, so several threads can
 * convert at once but none may prepare meanwhile. Integer frames whose channels stay independent
 * are looked up in tables; other frames are converted pixel by pixel. The free functions map
 * spaces to and from file and video tags without a configuration.
 */
#include "colour/colour.h"

#include <OpenImageIO/color.h>
#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <vector>

#include "cli_error.h"
#include "files/file_formats.h"
#include "files/path_names.h"

namespace cli {

namespace {

// The cast to unsigned char matters: tolower is undefined for negative values, which bytes above
// 127 can be where char is signed.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// No configuration is consulted here: the result is a name still to be looked up, and may be the
// file's tag word for word.
std::string ConventionalSpace(const std::string& path, const std::string& tag, SampleType type,
                              bool video) {
  // Video is settled by its transfer tag alone, so neither its path nor its sample type counts. A
  // tag other than the two named here, such as "bt709", gives Rec709.
  if (video) {
    if (tag == "iec61966-2-1") return "sRGB";
    if (tag == "linear") return "linear";
    if (tag.empty()) return "sRGB";  // untagged: display video, as players show it
    return "Rec709";
  }
  const FileFormat& format = FormatOf(path);
  // Formats that carry no tag get one by OpenImageIO's own guess: not used.
  if (!tag.empty() && format.tags_colour) return tag;
  const bool float_samples = type == SampleType::kHalf || type == SampleType::kFloat;
  // A kLinearWhenFloat format gives "linear" for half or float samples and "sRGB" for integer
  // ones. kDisplay leaves the switch for the return below.
  switch (format.usual_space) {
    case UsualSpace::kLinear:
      return "linear";
    case UsualSpace::kLinearWhenFloat:
      return float_samples ? "linear" : "sRGB";
    case UsualSpace::kDisplay:
      break;
  }
  return "sRGB";
}

// Kept behind a pointer so that the header needs nothing from OpenImageIO.
struct ColourSpaces::State {
  OIIO::ColorConfig config;
  // One processor, or two through linear where the configuration converts
  // only to and from linear (the built-in one does: sRGB to Rec709).
  std::vector<OIIO::ColorProcessorHandle> processors;
  // Whether each channel's result depends on that channel alone.
  bool channels_independent = false;
  // Every level of 8- and 16-bit frames, converted (entry v holds v's
  // converted float in each channel), made on first use.
  std::once_flag table8_made, table16_made;
  // At 16 bytes an entry, the 8-bit table takes 4 KiB and the 16-bit one 1 MiB, so each is made
  // only when a frame of its depth arrives.
  std::vector<RgbaFloat> table8, table16;
  explicit State(const std::string& file) : config(file) {}
};

// A configuration error is fatal only when the caller named a file; with an empty name,
// construction goes on with what the library loaded.
ColourSpaces::ColourSpaces(const std::string& config) : state_(std::make_unique<State>(config)) {
  if (!config.empty() && state_->config.has_error()) {
    throw CliError("--ocio-config: " + config + ": " + state_->config.geterror());
  }
  state_->config.geterror();  // the built-in one reports the missing file; no matter
  name_ = config.empty() ? state_->config.configname() : config;
}

// Defined here because the unique_ptr needs the complete State to delete it, and the header only
// declares that type.
ColourSpaces::~ColourSpaces() = default;

// Any one sign is enough, tried in turn: "linear" in the name, the library's own answer, a role
// that points at the space, then "linear" in its family.
bool ColourSpaces::SceneLinear(const std::string& space) const {
  const std::string lower = Lower(space);
  if (lower.find("linear") != std::string::npos || state_->config.isColorSpaceLinear(space)) {
    return true;
  }
  // A configuration says it through its roles or the space's family
  // (OpenImageIO knows only a few names).
  for (const char* role : {"scene_linear", "rendering", "default_float", "reference"}) {
    // A role the configuration does not define gives null and is passed over.
    const char* linear = state_->config.getColorSpaceNameByRole(role);
    if (linear != nullptr && Lower(linear) == lower) return true;
  }
  const char* family = state_->config.getColorSpaceFamilyByName(space);
  return family != nullptr && Lower(family).find("linear") != std::string::npos;
}

// The configuration's name for a space named `space` or aliased so (OCIO 2
// configurations give spaces aliases: ACES's "ACEScg" is also "lin_ap1"),
// in any case; empty when there is none.
std::string ColourSpaces::NameOf(const std::string& space) const {
  const std::string wanted = Lower(space);
  for (int i = 0; i < state_->config.getNumColorSpaces(); ++i) {
    const std::string name = state_->config.getColorSpaceNameByIndex(i);
    if (Lower(name) == wanted) return name;
  }
  // Aliases get a second pass of their own, so a space's proper name wins over the same word used
  // as an alias by an earlier space.
  for (int i = 0; i < state_->config.getNumColorSpaces(); ++i) {
    const std::string name = state_->config.getColorSpaceNameByIndex(i);
    for (const std::string& alias : state_->config.getAliases(name)) {
      if (Lower(alias) == wanted) return name;
    }
  }
  return "";
}

bool ColourSpaces::Has(const std::string& space) const { return !NameOf(space).empty(); }

// Gives back the proper name even for an alias: "lin_ap1" becomes "ACEScg" where the configuration
// says so. The list of names is built only for the error message.
std::string ColourSpaces::Known(const std::string& option, const std::string& space) const {
  if (std::string name = NameOf(space); !name.empty()) return name;
  std::string names;
  for (int i = 0; i < state_->config.getNumColorSpaces(); ++i) {
    const std::string name = state_->config.getColorSpaceNameByIndex(i);
    names += (names.empty() ? "" : ", ") + name;
  }
  throw CliError(option + ": '" + space + "' is not a colour space of the " + name_ +
                 " configuration (it has " + names + ")");
}

// The conventional name itself is tried first, then the roles in the order listed, and the first
// usable one wins. "Rec709" has no roles to fall back on, so without a space of that name it goes
// straight to the error.
std::string ColourSpaces::Resolve(const std::string& option,
                                  const std::string& conventional) const {
  if (Has(conventional)) return Known(option, conventional);
  const std::string lower = Lower(conventional);
  std::vector<const char*> roles;
  if (lower == "linear") roles = {"scene_linear", "default_float"};
  if (lower == "srgb") roles = {"color_picking", "matte_paint", "texture_paint", "default_byte"};
  std::string tried;
  for (const char* role : roles) {
    const char* space = state_->config.getColorSpaceNameByRole(role);
    // A role may name a linear space where display codes are meant
    // (Blender's matte_paint is linear): only a display space stands for sRGB.
    if (space != nullptr && Has(space) && (lower != "srgb" || !SceneLinear(space))) {
      return Known(option, space);
    }
    // Gathers the roles that failed, so the message can say which ones the configuration would
    // need.
    tried += std::string(tried.empty() ? "" : ", ") + role;
  }
  throw CliError(option + ": the " + name_ + " configuration has no '" + conventional + "' space" +
                 (tried.empty() ? "" : " and no " + tried + " role for one") + "; give " + option +
                 " with one of its spaces");
}

std::vector<std::string> ColourSpaces::Names() const { return state_->config.getColorSpaceNames(); }

bool ColourSpaces::HasDisplays() const { return state_->config.getNumDisplays() > 0; }

// An empty name takes the configuration's default as it is; any other must match a listed display.
// The names passed on the way are collected for the error.
std::string ColourSpaces::Display(const std::string& display) const {
  if (display.empty()) return state_->config.getDefaultDisplayName();
  std::string names;
  for (int i = 0; i < state_->config.getNumDisplays(); ++i) {
    const std::string name = state_->config.getDisplayNameByIndex(i);
    if (Lower(name) == Lower(display)) return name;
    names += (names.empty() ? "" : ", ") + name;
  }
  throw CliError("--display: '" + display + "' is not a display of the " + name_ +
                 " configuration (it has " + names + ")");
}

// The display should be a name that Display returned, because it goes to the library unaltered;
// only the view is matched here in any case.
std::string ColourSpaces::View(const std::string& display, const std::string& view) const {
  if (view.empty()) return state_->config.getDefaultViewName(display);
  std::string names;
  for (int i = 0; i < state_->config.getNumViews(display); ++i) {
    const std::string name = state_->config.getViewNameByIndex(display, i);
    if (Lower(name) == Lower(view)) return name;
    names += (names.empty() ? "" : ", ") + name;
  }
  // A view the display defines but active_views leaves out of the lists
  // (Blender's XYZ display's DCI) still renders, as oiiotool renders it.
  const char* space = state_->config.getDisplayViewColorSpaceName(display, view);
  // There is no listed spelling to return for such a view, so the caller's own is kept.
  if (space != nullptr && *space != '\0') return view;
  throw CliError("--view: '" + view + "' is not a view of the " + display + " display (it has " +
                 names + ")");
}

// The library may give a name that is no space of this configuration. Has is asked first, so that
// case yields an empty string and Known does not throw.
std::string ColourSpaces::ViewSpace(const std::string& display, const std::string& view) const {
  const char* space = state_->config.getDisplayViewColorSpaceName(display, view);
  return space != nullptr && Has(space) ? Known("--view", space) : "";
}

std::vector<ColourSpaces::DisplayViews> ColourSpaces::Displays() const {
  std::vector<DisplayViews> displays;
  for (int d = 0; d < state_->config.getNumDisplays(); ++d) {
    // The reference stays valid because nothing more is added to the outer vector until the next
    // round.
    DisplayViews& shown = displays.emplace_back();
    shown.display = state_->config.getDisplayNameByIndex(d);
    for (int v = 0; v < state_->config.getNumViews(shown.display); ++v) {
      shown.views.emplace_back(state_->config.getViewNameByIndex(shown.display, v));
    }
  }
  return displays;
}

// A line reads like "  sRGB: Film, Raw": two spaces, the display, a colon and its views in order.
std::string ColourSpaces::DisplaysText() const {
  std::string text;
  for (const DisplayViews& shown : Displays()) {
    text += "  " + shown.display + ":";
    for (std::size_t v = 0; v < shown.views.size(); ++v) {
      text += std::string(v == 0 ? " " : ", ") + shown.views[v];
    }
    text += "\n";
  }
  return text;
}

// The stored processors are replaced only after the new one is known to exist, so a failure leaves
// an earlier preparation in force.
void ColourSpaces::PrepareDisplay(const std::string& from, const std::string& display,
                                  const std::string& view) {
  auto processor = state_->config.createDisplayTransform(display, view, from);
  if (!processor) {
    throw CliError("cannot show " + from + " values through the " + display + " display's " + view +
                   " view (" + OIIO::geterror() + ")");
  }
  state_->processors = {processor};
  state_->channels_independent = !processor->hasChannelCrosstalk();
}

// Tries a direct conversion, then one in two steps through linear: sRGB to Rec709 becomes sRGB to
// linear, then linear to Rec709.
void ColourSpaces::Prepare(const std::string& from, const std::string& to) {
  state_->processors.clear();
  // Must run after the processors are stored. A single one with crosstalk rules out the tables for
  // the whole chain.
  auto independent = [this] {
    state_->channels_independent = true;
    for (const auto& processor : state_->processors) {
      if (processor->hasChannelCrosstalk()) state_->channels_independent = false;
    }
  };
  if (auto direct = state_->config.createColorProcessor(from, to)) {
    state_->processors.push_back(direct);
    independent();
    return;
  }
  // Taken before the attempts through linear, so that the final message gives the reason the
  // direct conversion failed. Errors from those attempts are read and dropped below.
  const std::string why = OIIO::geterror();
  if (Has("linear")) {
    const std::string linear = Known("--output-space", "linear");
    auto in = state_->config.createColorProcessor(from, linear);
    auto out = state_->config.createColorProcessor(linear, to);
    OIIO::geterror();
    if (in && out) {
      // Order matters: ConvertEach applies them from first to last, so the step into linear must
      // come first.
      state_->processors = {in, out};
      independent();
      return;
    }
  }
  throw CliError("cannot convert colour from " + from + " to " + to + " (" + why + ")");
}

// Only a float frame can be converted where it lies. An integer one needs new, larger pixels, so
// it goes to the const overload.
Frame ColourSpaces::Convert(Frame&& frame) const {
  if (frame.depth() != Depth::kFloat) return Convert(static_cast<const Frame&>(frame));
  ConvertEach(frame);
  return std::move(frame);
}

Frame ColourSpaces::Convert(const Frame& frame) const {
  // An 8- or 16-bit frame through processors without crosstalk: each
  // channel's float depends on its own level alone, so a table of every
  // level, converted once by the same processors (which treat every pixel
  // alike), gives the very floats converting each pixel would.
  if (frame.depth() == Depth::kFloat || !state_->channels_independent) {
    // Works on a new float frame, leaving the caller's as it was.
    Frame converted = ConvertDepth(frame, Depth::kFloat);
    ConvertEach(converted);
    return converted;
  }
  const bool eight = frame.depth() == Depth::k8;
  std::vector<RgbaFloat>& table = eight ? state_->table8 : state_->table16;
  // Threads that arrive together wait here until one has filled the table; after that it is only
  // read, so no lock is needed. If filling it throws, the flag stays unset and the next call tries
  // again.
  std::call_once(eight ? state_->table8_made : state_->table16_made, [&] {
    const int count = eight ? 256 : 65536;
    Frame ramp(count, 1, frame.depth());
    for (int v = 0; v < count; ++v) {
      if (eight) {
        const auto level = static_cast<std::uint8_t>(v);
        // The same level goes into all four channels, so one entry serves each of them, even where
        // red, green and blue have different curves. Alpha only changes depth, since ConvertEach
        // leaves it alone.
        ramp.At<Rgba8>(v, 0) = {level, level, level, level};
      } else {
        const auto level = static_cast<std::uint16_t>(v);
        ramp.At<Rgba16>(v, 0) = {level, level, level, level};
      }
    }
    Frame converted = ConvertDepth(ramp, Depth::kFloat);
    ConvertEach(converted);
    table.resize(static_cast<std::size_t>(count));
    for (int v = 0; v < count; ++v) table[v] = converted.At<RgbaFloat>(v, 0);
  });
  const std::vector<RgbaFloat>& t = table;
  Frame out(frame.width(), frame.height(), Depth::kFloat, false);
  for (int y = 0; y < frame.height(); ++y) {
    for (int x = 0; x < frame.width(); ++x) {
      if (eight) {
        const Rgba8& p = frame.At<Rgba8>(x, y);
        // Each channel picks its own entry: an 8-bit pixel (10, 200, 30, 255) becomes t[10].red,
        // t[200].green, t[30].blue and t[255].alpha.
        out.At<RgbaFloat>(x, y) = {t[p.red].red, t[p.green].green, t[p.blue].blue,
                                   t[p.alpha].alpha};
      } else {
        const Rgba16& p = frame.At<Rgba16>(x, y);
        out.At<RgbaFloat>(x, y) = {t[p.red].red, t[p.green].green, t[p.blue].blue,
                                   t[p.alpha].alpha};
      }
    }
  }
  return out;
}

void ColourSpaces::ConvertEach(Frame& frame) const {
  // Each processor takes the float pixels' red, green and blue where they
  // lie, 16 bytes apart, on the calling thread (a frame's own, of those
  // rendering side by side); alpha is not touched.
  if (frame.width() == 0 || frame.height() == 0) return;
  // An empty frame has already returned, as it has no first pixel to point at.
  RgbaFloat* first = &frame.At<RgbaFloat>(0, 0);
  for (const OIIO::ColorProcessorHandle& processor : state_->processors) {
    // Three channels are given with a pixel stride of four floats, which is how alpha is stepped
    // over. Rows advance by the frame's own rowbytes, not by a width worked out here.
    processor->apply(&first->red, frame.width(), frame.height(), 3,
                     static_cast<OIIO::stride_t>(sizeof(float)),
                     static_cast<OIIO::stride_t>(sizeof(RgbaFloat)),
                     static_cast<OIIO::stride_t>(frame.rowbytes()));
  }
}

// `approximate` is written on every call and must not be null. It stays false only for the three
// exact names.
std::string VideoTransfer(const std::string& space, bool* approximate) {
  const std::string lower = Lower(space);
  *approximate = false;
  if (lower == "rec709") return "";
  if (lower == "srgb") return "iec61966-2-1";
  if (lower == "linear") return "linear";
  *approximate = true;
  // "sRGB" outweighs "709" when a name holds both: "Rec.709 Video" gets the empty tag, while "sRGB
  // Rec.709" gets sRGB's.
  if (lower.find("709") != std::string::npos && lower.find("srgb") == std::string::npos) return "";
  return "iec61966-2-1";
}

// The whole name must match, so "Linear Rec.709" does not count.
bool IsConventionalSpace(const std::string& space) {
  const std::string lower = Lower(space);
  return lower == "rec709" || lower == "srgb" || lower == "linear";
}

// One set serves all three spaces, which differ only in their transfer curve. The array is static,
// so the pointer stays valid and the caller must not free it.
const float* BuiltInChromaticities(const std::string& space) {
  static constexpr float kRec709[8] = {0.64f, 0.33f, 0.30f, 0.60f, 0.15f, 0.06f, 0.3127f, 0.3290f};
  const std::string lower = Lower(space);
  return lower == "linear" || lower == "srgb" || lower == "rec709" ? kRec709 : nullptr;
}

// Only "linear" is checked against the chromaticities; any other name is returned untouched,
// whatever `xy` holds.
std::string LabelOfKeptValues(const std::string& space, const std::array<float, 8>& xy) {
  if (Lower(space) != "linear") return space;
  constexpr float kAp1[8] = {0.713f, 0.293f, 0.165f, 0.830f, 0.128f, 0.044f, 0.32168f, 0.33767f};
  constexpr float kAp0[8] = {0.7347f, 0.2653f, 0.0f, 1.0f, 0.0001f, -0.077f, 0.32168f, 0.33767f};
  auto same = [&](const float(&primaries)[8]) {
    for (int i = 0; i < 8; ++i) {
      // Written as a negated <= so that a NaN counts as different. The tolerance takes in
      // rounding, such as 0.71305 for 0.713, yet is far below the gap between the red x values of
      // the two sets, 0.713 and 0.7347.
      if (!(std::fabs(xy[i] - primaries[i]) <= 1e-4f)) return false;
    }
    return true;
  };
  return same(kAp1) ? "ACEScg" : same(kAp0) ? "ACES2065-1" : "";
}

// An unreadable configuration throws from the constructor and is not caught here, so nothing is
// printed before the error.
int RunColours(const std::string& ocio_config) {
  const ColourSpaces spaces(ocio_config);
  std::string names;
  for (const std::string& name : spaces.Names()) names += (names.empty() ? "" : ", ") + name;
  std::printf("Configuration: %s\n\nColour spaces: %s\n\nTaken by default\n", spaces.name().c_str(),
              names.c_str());
  const struct {
    const char* what;
    const char* conventional;
  } defaults[] = {{"scene-linear files (EXR, float TIFF)", "linear"},
                  {"pictures and untagged video", "sRGB"},
                  {"BT.709 video", "Rec709"}};
  for (const auto& d : defaults) {
    std::string space;
    // Caught for each default on its own, so a configuration that lacks one still gets the rest of
    // its listing.
    try {
      space = spaces.Resolve("--input-space", d.conventional);
    } catch (const CliError&) {
      space = "none: give --input-space";
    }
    std::printf("  %s: %s\n", d.what, space.c_str());
  }
  if (spaces.HasDisplays()) {
    // The empty name asks for the default display, and the empty view below for that display's
    // default view.
    const std::string display = spaces.Display("");
    std::printf(
        "\nDisplays and views (linear input into pictures and video goes through %s, %s)\n%s",
        display.c_str(), spaces.View(display, "").c_str(), spaces.DisplaysText().c_str());
  } else {
    std::printf("\nNo displays: linear input into pictures and video goes through sRGB\n");
  }
  return 0;
}

}  // namespace cli
