// Command-line mistakes said in one line, with the closest valid sub-command
// or option and where to read more.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace cli {

std::string ExplainParseError(CLI::App& app, int argc, char** argv, const CLI::ParseError& error);
std::string UnknownCommand(CLI::App& app, const std::string& typed);

}  // namespace cli
