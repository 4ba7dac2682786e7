// `pantoglide info`: registration, global setup, about, parameters and PiPL.
#pragma once

#include <string>

namespace cli {
int RunInfo(const std::string& module_path);
}  // namespace cli
