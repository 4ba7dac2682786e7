// The command's side: finds the library where the module is found, and
// loads it on first use.
#include <dlfcn.h>

#include "cli_error.h"
#include "command_library.h"
#include "files/path_names.h"
#include "session.h"

namespace cli {

const CommandEntries& LoadCommandLibrary() {
  const std::string command = CommandPath();
  const std::string here =
      command.empty() ? std::string(".") : command.substr(0, command.find_last_of('/'));
  for (const std::string& candidate : {here + "/" + kCommandLibraryFileName,
                                       here + "/../lib/pantoglide/" + kCommandLibraryFileName}) {
    if (!Exists(candidate)) continue;
    // Loaded for the rest of the process's life; its symbols stay its own.
    void* library = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) throw CliError(std::string("cannot load ") + ::dlerror());
    using Entries = const CommandEntries* (*)();
    auto entries = reinterpret_cast<Entries>(::dlsym(library, kCommandEntriesSymbol));
    if (entries == nullptr) throw CliError(candidate + ": not pantoglide's command library");
    return *entries();
  }
  throw CliError(std::string("cannot find ") + kCommandLibraryFileName +
                 " beside the command or in ../lib/pantoglide/; reinstall pantoglide");
}

}  // namespace cli
