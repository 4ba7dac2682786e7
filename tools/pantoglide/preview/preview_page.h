// The preview's page, one HTML file with its style and script inlined
// (tools/pantoglide/preview/page/, built into the command library).
#pragma once

#include <string>

namespace cli {

std::string PreviewPage();

}  // namespace cli
