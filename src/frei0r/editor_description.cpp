// Writes the filter's description for Kdenlive (an editor built on MLT that
// lists a frei0r filter only when it has one) from the filter's own
// parameter table: names, ranges, defaults and the mapping. Runs on the
// build machine.
#include <cstdio>
#include <string>

#include "frei0r/editor_writing.h"
#include "frei0r/frei0r_params.h"
#include "vocabulary/effect_identity.h"

namespace {

using editor_writing::kShownOrder;
using editor_writing::Number;
using frei0r_params::Editor;
using frei0r_params::kParams;

// Goes through the source once, character by character, so the ampersand that begins a replacement
// is never escaped again. Apostrophes stay as they are, which is enough because the attributes
// written here are in double quotes.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '"')
      out += "&quot;";
    else
      out += c;
  }
  return out;
}

std::string Parameter(int index) {
  const frei0r_params::Param& p = kParams[index];
  // The name attribute holds the parameter's index in kParams, not its text name, so the elements
  // can be written in any order and still refer to the right parameter.
  const std::string name = " name=\"" + std::to_string(index) + "\"";
  const std::string label = "        <name>" + Escaped(p.shown_name) + "</name>\n";
  switch (p.editor) {
    case Editor::kHidden:
      return "    <parameter type=\"hidden\"" + name + " default=\"" + Number(p.default_value) +
             "\"/>\n";
    case Editor::kList: {
      // Both lists are filled in the same pass over the bands, which keeps the nth label beside
      // the nth value. Values are separated by semicolons and labels by commas; the values come
      // out as 0.125;0.375;0.625;0.875.
      std::string values, labels;
      for (const frei0r_params::TilingBand& band : frei0r_params::kTilingBands) {
        if (!values.empty()) values += ';';
        values += Number(band.value);
        if (!labels.empty()) labels += ',';
        labels += TilingModeInfoOf(band.mode).label;
      }
      return "    <parameter type=\"list\"" + name + " default=\"" + Number(p.default_value) +
             "\" paramlist=\"" + values + "\">\n        <paramlistdisplay>" + labels +
             "</paramlistdisplay>\n" + label + "    </parameter>\n";
    }
    case Editor::kSlider:
      break;
  }
  // The default is written as the frei0r value, while min and max are in the units shown, which
  // are the frei0r value times the factor. Direction has default 0.25 and factor 360, so it stands
  // for 90 degrees within -3600 to 3600.
  return "    <parameter type=\"animated\"" + name + " default=\"" + Number(p.default_value) +
         "\" min=\"" + Number(p.shown_min) + "\" max=\"" + Number(p.shown_max) + "\" factor=\"" +
         Number(p.factor) + "\" decimals=\"" + std::to_string(p.decimals) + "\" suffix=\"" +
         Escaped(p.suffix) + "\">\n" + label + "    </parameter>\n";
}

}  // namespace

// Returns 2 for wrong usage, 1 when a parameter has no place or the file can't be written, and 0
// on success, so a build step can stop on failure.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: editor_description OUTPUT\n");
    return 2;
  }
  const std::string service = std::string("frei0r.") + frei0r_params::kPluginName;
  std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE kpartgui>\n<effect tag=\"" + service +
                    "\" id=\"" + service + "\">\n    <name>" +
                    Escaped(effect_identity::kDisplayName) + "</name>\n    <description>" +
                    Escaped(frei0r_params::kExplanation) + "</description>\n    <author>" +
                    Escaped(effect_identity::kMakerDomain) + "</author>\n";
  // Checked before the output is opened, so a parameter missing from kShownOrder leaves an
  // existing file untouched.
  if (!editor_writing::EveryShownParameterPlaced("editor_description")) return 1;
  // Marks what the first loop writes, so that each parameter appears exactly once. kShownOrder
  // covers seven of the ten; the second loop adds the remaining 0, 2 and 5, the coarse Distance,
  // the coarse Speed and the shutter phase.
  bool shown[frei0r_params::kCount] = {};
  for (int index : kShownOrder) {
    xml += Parameter(index);
    shown[index] = true;
  }
  // The hidden ones too, at their defaults.
  for (int index = 0; index < frei0r_params::kCount; ++index) {
    if (!shown[index]) xml += Parameter(index);
  }
  xml += "</effect>\n";
  return editor_writing::WriteWhole(argv[1], xml, "editor_description") ? 0 : 1;
}
