#include "parse_errors.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "suggest.h"

namespace cli {

namespace {

std::vector<std::string> CommandNames(CLI::App& app) {
  std::vector<std::string> names;
  // CLI11 returns the declared sub-commands when given a filter; without one it lists only those
  // already parsed.
  for (const CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) {
    names.push_back(sub->get_name());
  }
  return names;
}

// "--name" for every long option of the app.
void AddOptionNames(const CLI::App& app, std::vector<std::string>* names) {
  for (const CLI::Option* option : app.get_options()) {
    for (const std::string& name : option->get_lnames()) names->push_back("--" + name);
  }
}

}  // namespace

std::string UnknownCommand(CLI::App& app, const std::string& typed) {
  std::string text = "'" + typed + "' is not a sub-command";
  const std::string closest = Closest(typed, CommandNames(app));
  if (!closest.empty()) text += "; did you mean '" + closest + "'?";
  return text + " (see pantoglide --help)";
}

std::string ExplainParseError(CLI::App& app, int argc, char** argv, const CLI::ParseError& error) {
  // The sub-command the user chose, if any: the first word that is not an
  // option or the value of --module.
  CLI::App* chosen = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--module") {
      ++i;
      continue;
    }
    if (word.empty() || word[0] == '-') continue;
    for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) {
      if (sub->get_name() == word) chosen = sub;
    }
    if (chosen == nullptr) return UnknownCommand(app, word);
    break;
  }
  std::vector<std::string> known;
  AddOptionNames(app, &known);
  if (chosen != nullptr) AddOptionNames(*chosen, &known);
  const std::string help =
      chosen != nullptr ? "pantoglide " + chosen->get_name() + " --help" : "pantoglide --help";
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    if (word.rfind("--", 0) != 0) continue;
    word = word.substr(0, word.find('='));
    if (std::find(known.begin(), known.end(), word) != known.end()) continue;
    std::string text = "unknown option " + word;
    const std::string closest = Closest(word, known);
    if (!closest.empty()) text += "; did you mean " + closest + "?";
    return text + " (see " + help + ")";
  }
  // A file name that starts with '-' reads as an option: say so rather
  // than that a file is missing. Numbers (-5, -0.5@1) are values.
  if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
    for (int i = 1; i < argc; ++i) {
      const std::string word = argv[i];
      if (word.size() > 1 && word[0] == '-' && std::isalpha(static_cast<unsigned char>(word[1])) &&
          std::find(known.begin(), known.end(), word) == known.end() && word != "-h") {
        return "'" + word + "' reads as an option; for a file of that name write ./" + word +
               " (see " + help + ")";
      }
    }
  }
  return std::string(error.what()) + " (see " + help + ")";
}

}  // namespace cli
