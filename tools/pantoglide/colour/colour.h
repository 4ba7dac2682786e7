// Colour management on OpenColorIO, through OpenImageIO's conversions (as
// oiiotool --colorconvert does): the user's configuration ($OCIO or
// --ocio-config), or the built-in spaces linear, sRGB and Rec709. The effect
// renders the input's values as they are; a render whose output is meant in
// another space is converted once, at the end, in float.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "files/image_files.h"

namespace cli {

// The space a file's values are in when nothing says otherwise: its own
// tag, if the configuration knows it; else its format's convention: EXR,
// HDR and float TIFF scene-linear, other pictures sRGB, video by its
// transfer tag (Rec709 unless it says sRGB or linear; an untagged video
// is display video, sRGB, as players show it).
std::string ConventionalSpace(const std::string& path, const std::string& tag, SampleType type,
                              bool video);

class ColourSpaces {
 public:
  // The configuration: `config` (a file), else $OCIO, else the built-in one.
  explicit ColourSpaces(const std::string& config);
  ~ColourSpaces();
  ColourSpaces(const ColourSpaces&) = delete;
  ColourSpaces& operator=(const ColourSpaces&) = delete;

  // The configuration's own name for `space` (names match in any case);
  // throws naming `option` and the spaces there are when it has none.
  std::string Known(const std::string& option, const std::string& space) const;
  // Whether the configuration names `space`, or aliases a space so.
  bool Has(const std::string& space) const;
  std::vector<std::string> Names() const;
  // Whether values in the space are scene-linear (light, not display codes).
  bool SceneLinear(const std::string& space) const;
  // The configuration's space for one of the conventional ones ("linear",
  // "sRGB", "Rec709"): the space of that name, else the one its roles give
  // (scene_linear; color_picking, matte_paint, texture_paint, default_byte).
  // Throws one line naming `option` when the configuration has neither.
  std::string Resolve(const std::string& option, const std::string& conventional) const;

  // Displays and their views, for configurations that have them (the
  // built-in one has none).
  bool HasDisplays() const;
  // The display and view as the configuration names them (the default
  // display or view for an empty one); throws naming the option and the
  // ones there are.
  std::string Display(const std::string& display) const;
  std::string View(const std::string& display, const std::string& view) const;
  // The colour space a display's view shows, or empty when it names none.
  std::string ViewSpace(const std::string& display, const std::string& view) const;
  // Every display with its views, in the configuration's order (the
  // preview's lists), and as text, one display a line (`pantoglide colours`).
  struct DisplayViews {
    std::string display;
    std::vector<std::string> views;
  };
  std::vector<DisplayViews> Displays() const;
  std::string DisplaysText() const;
  const std::string& name() const { return name_; }

  // Prepares the conversion from one space to another; throws when the
  // configuration cannot make it.
  void Prepare(const std::string& from, const std::string& to);
  // Prepares the conversion from a space through a display's view, as
  // oiiotool --ociodisplay makes it.
  void PrepareDisplay(const std::string& from, const std::string& display, const std::string& view);
  // The frame's colour (straight, alpha untouched) in the prepared space,
  // as float. Safe to call from several threads at once.
  // A float frame that is the caller's to give is converted where it lies.
  Frame Convert(const Frame& frame) const;
  Frame Convert(Frame&& frame) const;

 private:
  // The configuration's name for a space of that name or alias; empty: none.
  std::string NameOf(const std::string& space) const;
  // Converts every pixel of a float frame on its own, where it lies.
  void ConvertEach(Frame& frame) const;
  struct State;
  std::unique_ptr<State> state_;
  std::string name_;
};

// The transfer tag (ffmpeg's name) of a video in `space`: empty for
// Rec709 (BT.709's, the encoder's own), sRGB's or linear; for another
// space, the closest: sRGB's for a name with "sRGB" in it, BT.709's for one
// with "709", else sRGB's (what players assume), and `approximate` is set.
std::string VideoTransfer(const std::string& space, bool* approximate);
// Whether `space` is one of the conventional spaces ("linear", "sRGB",
// "Rec709", in any case) that tags and formats imply.
bool IsConventionalSpace(const std::string& space);

// The chromaticities of the built-in spaces (Rec.709 primaries, D65 white),
// for EXR outputs in them; null for a space whose primaries are not known.
const float* BuiltInChromaticities(const std::string& space);

// The label for values kept as they are in `space`, whose chromaticities
// (red, green, blue, white; x then y) are `xy`: `space` itself, unless it is
// the generic "linear" (Rec.709's primaries): then the usual name of the
// space the chromaticities are, "ACEScg" for AP1 or "ACES2065-1" for AP0,
// or empty (no label) for others.
std::string LabelOfKeptValues(const std::string& space, const std::array<float, 8>& xy);

// `pantoglide colours`: the configuration's spaces, the ones the defaults
// take, and its displays with their views.
int RunColours(const std::string& ocio_config);

}  // namespace cli
