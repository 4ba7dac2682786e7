// `pantoglide info`: registration, global setup, about, parameters and PiPL.
#pragma once

#include <string>

namespace cli {
int RunInfo(const std::string& module_path);
// `pantoglide --version`: the effect's version, as the module tells the host.
int RunVersion(const std::string& module_path);
}  // namespace cli
