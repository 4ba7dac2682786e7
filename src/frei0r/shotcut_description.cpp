// Writes the filter's description for Shotcut (an editor built on MLT that
// lists only filters it has one for): meta.qml, which names the filter, and
// ui.qml, its controls, from the filter's parameter table. Runs on the build
// machine.
#include <cmath>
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

// A QML string literal in single quotes.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    // Escapes the two characters that would end or alter a single-quoted literal, so it's comes
    // out as 'it\'s'. The backslash goes in before the character it protects.
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

// Builds meta.qml. The service name carries the "frei0r." prefix under which MLT lists frei0r
// plug-ins, while objectName is the bare plug-in name. The qml entry must stay equal to the file
// name main gives the output of Ui().
std::string Meta() {
  return "// Written from the frei0r filter's parameter table when it was built.\n"
         "import QtQuick 2.0\nimport org.shotcut.qml 1.0\n\nMetadata {\n"
         "    type: Metadata.Filter\n    name: " +
         Quoted(effect_identity::kDisplayName) + "\n    keywords: " +
         Quoted("move pan slide scroll tile repeat mirror motion blur pantoglide") +
         "\n    mlt_service: " + Quoted(std::string("frei0r.") + frei0r_params::kPluginName) +
         "\n    objectName: " + Quoted(frei0r_params::kPluginName) + "\n    qml: 'ui.qml'\n}\n";
}

// One row of controls: its label, the control and a button back to the
// default. A slider shows the frei0r value x factor; a list, the tiling
// modes by name, each written as its band's value.
std::string Row(int index) {
  const frei0r_params::Param& p = kParams[index];
  // MLT names a frei0r filter's properties by parameter number, so the table index, as a string,
  // is the key. f0r_get_param_info reads the same table at the same index, which keeps the two
  // sides in step.
  const std::string property = Quoted(std::to_string(index));
  // Ui() builds the same "control" + index name for its show() calls; change both together.
  const std::string id = "control" + std::to_string(index);
  std::string row = "        Label {\n            text: qsTr(" + Quoted(p.shown_name) +
                    ")\n            Layout.alignment: Qt.AlignRight\n        }\n";
  if (p.editor == Editor::kList) {
    std::string names, values;
    int default_index = 0, i = 0;
    for (const frei0r_params::TilingBand& band : frei0r_params::kTilingBands) {
      names += std::string(names.empty() ? "" : ", ") + Quoted(TilingModeInfoOf(band.mode).label);
      values += std::string(values.empty() ? "" : ", ") + Number(band.value);
      // The last band whose start the default reaches wins, so the bands must be in ascending
      // order.
      if (p.default_value >= band.from) default_index = i;
      ++i;
    }
    // The generated show() also keeps the last match: an entry written as 0.5 is chosen from 0.375
    // up, until the next entry's threshold is reached. A value below them all shows entry 0.
    // ComboBox raises onActivated only for a user's choice, not when currentIndex is assigned, so
    // the undo button must both set the filter's value and move the list.
    row += "        ComboBox {\n            id: " + id + "\n            property var values: [" +
           values + "]\n            model: [" + names + "]\n            onActivated: filter.set(" +
           property + ", values[index])\n            function show() {\n" +
           "                var v = filter.getDouble(" + property +
           ");\n                var shown = 0;\n"
           "                for (var i = 0; i < values.length; ++i)\n"
           "                    if (v >= values[i] - 0.125) shown = i;\n"
           "                currentIndex = shown;\n            }\n        }\n"
           "        Shotcut.UndoButton {\n            onClicked: {\n                filter.set(" +
           property + ", " + Number(p.default_value) + ");\n                " + id +
           ".currentIndex = " + std::to_string(default_index) + ";\n            }\n        }\n";
    return row;
  }
  // With a factor of 100, a stored 0.5 shows as 50 and is written back as 50 / 100, so the factor
  // must not be zero. One decimal gives a step of 0.1. Assigning the slider's value raises
  // onValueChanged, so undo only assigns the shown default and the filter's value follows.
  row += "        Shotcut.SliderSpinner {\n            id: " + id +
         "\n            minimumValue: " + Number(p.shown_min) +
         "\n            maximumValue: " + Number(p.shown_max) +
         "\n            decimals: " + std::to_string(p.decimals) +
         "\n            stepSize: " + Number(std::pow(10.0, -p.decimals)) +
         "\n            suffix: " + Quoted(p.suffix) + "\n            onValueChanged: filter.set(" +
         property + ", value / " + Number(p.factor) +
         ")\n            function show() { value = filter.getDouble(" + property + ") * " +
         Number(p.factor) + " }\n        }\n" + "        Shotcut.UndoButton { onClicked: " + id +
         ".value = " + Number(p.default_value * p.factor) + " }\n";
  return row;
}

// Builds ui.qml. Defaults are written only for a new filter, so a saved project keeps its values;
// the show() calls come after them, in both cases, so that the controls read what the filter then
// holds.
std::string Ui() {
  std::string defaults, shows;
  // Runs over the whole table, not kShownOrder, so a parameter without a control still gets its
  // default.
  for (int index = 0; index < frei0r_params::kCount; ++index) {
    defaults += "            filter.set(" + Quoted(std::to_string(index)) + ", " +
                Number(kParams[index].default_value) + ");\n";
  }
  std::string rows;
  for (int index : kShownOrder) {
    rows += Row(index);
    shows += "        control" + std::to_string(index) + ".show();\n";
  }
  // The grid has three columns and fills them in order, so each Row() must yield exactly three
  // items: label, control and undo button. One more or fewer would shift every later row.
  return "// Written from the frei0r filter's parameter table when it was built.\n"
         "import QtQuick 2.12\nimport QtQuick.Controls 2.12\nimport QtQuick.Layouts 1.12\n"
         "import Shotcut.Controls 1.0 as Shotcut\n\nItem {\n    width: 400\n    height: 270\n"
         "    Component.onCompleted: {\n        if (filter.isNew) {\n" +
         defaults + "        }\n" + shows +
         "    }\n\n    GridLayout {\n        columns: 3\n        anchors.fill: parent\n"
         "        anchors.margins: 8\n\n" +
         rows + "        Item { Layout.fillHeight: true }\n    }\n}\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: shotcut_description FOLDER\n");
    return 2;
  }
  // Checked before anything is written, so a failure here leaves both files untouched.
  if (!editor_writing::EveryShownParameterPlaced("shotcut_description")) return 1;
  const std::string folder = argv[1];
  // ui.qml is attempted only once meta.qml is written. Either failure exits with 1, which tells
  // the build apart from the 2 of a wrong call.
  return editor_writing::WriteWhole(folder + "/meta.qml", Meta(), "shotcut_description") &&
                 editor_writing::WriteWhole(folder + "/ui.qml", Ui(), "shotcut_description")
             ? 0
             : 1;
}
