// Colour management on OpenColorIO, through OpenImageIO's conversions (as
// oiiotool --colorconvert does): the user's configuration ($OCIO or
// --ocio-config), or the built-in spaces linear, sRGB and Rec709. The effect
// renders the input's values as they are; a render whose output is meant in
// another space is converted once, at the end, in float.
#pragma once

#include <memory>
#include <string>

#include "image_files.h"
#include "standalone_host/image.h"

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
  bool Has(const std::string& space) const;
  // Whether values in the space are scene-linear (light, not display codes).
  bool SceneLinear(const std::string& space) const;
  const std::string& name() const { return name_; }

  // Prepares the conversion from one space to another; throws when the
  // configuration cannot make it.
  void Prepare(const std::string& from, const std::string& to);
  // The frame's colour (straight, alpha untouched) in the prepared space,
  // as float. Safe to call from several threads at once.
  standalone_host::Image Convert(const standalone_host::Image& frame) const;

 private:
  // Converts every pixel on its own, in float.
  standalone_host::Image ConvertEach(const standalone_host::Image& frame) const;
  struct State;
  std::unique_ptr<State> state_;
  std::string name_;
};

// The transfer tag (ffmpeg's name) of a video in `space`: empty for
// Rec709 (BT.709's, the encoder's own), sRGB's or linear; a CliError for a
// space video is not tagged in.
std::string VideoTransfer(const std::string& space);
// Whether a video can be tagged as being in `space`.
bool VideoTags(const std::string& space);

// The chromaticities of the built-in spaces (Rec.709 primaries, D65 white),
// for EXR outputs in them; null for a space whose primaries are not known.
const float* BuiltInChromaticities(const std::string& space);

}  // namespace cli
