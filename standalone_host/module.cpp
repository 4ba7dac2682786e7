// Module loading with dlopen on Linux and LoadLibrary on Windows.
#include "standalone_host/module.h"

#include "vocabulary/effect_identity.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace standalone_host {

namespace {

#if defined(_WIN32)
void* Open(const std::string& path, std::string* error) {
  HMODULE module = LoadLibraryA(path.c_str());
  if (module == nullptr) {
    *error = "cannot load " + path + " (Windows error " + std::to_string(GetLastError()) + ")";
  }
  return reinterpret_cast<void*>(module);
}
void* Find(void* handle, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
void Close(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }
#else
void* Open(const std::string& path, std::string* error) {
  // RTLD_NOW resolves the module's function symbols at load time, so an unresolved one fails here
  // with dlerror's text and not in the middle of a render. RTLD_LOCAL keeps its symbols out of the
  // resolution of libraries loaded later.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) *error = "cannot load " + path + ": " + dlerror();
  return handle;
}
void* Find(void* handle, const char* name) { return dlsym(handle, name); }
void Close(void* handle) { dlclose(handle); }
#endif

}  // namespace

// The handle belongs to this function until the constructor takes it over; from then on the
// destructor closes it.
std::unique_ptr<LoadedModule> LoadedModule::Load(const std::string& path, std::string* error) {
  void* handle = Open(path, error);
  if (handle == nullptr) return nullptr;
  ModuleEntries entries;
  entries.effect_main = reinterpret_cast<PF_FilterProc>(Find(handle, effect_identity::kEntryPoint));
  entries.plugin_data_entry =
      reinterpret_cast<PluginDataEntryFunction2Ptr>(Find(handle, kPluginDataEntryExportName));
  if (entries.effect_main == nullptr || entries.plugin_data_entry == nullptr) {
    *error = path + " does not export " + effect_identity::kEntryPoint + " and " +
             kPluginDataEntryExportName + ": it is not an effect module";
    // No LoadedModule owns the handle yet, so this exit has to close it itself.
    Close(handle);
    return nullptr;
  }
  // The constructor is private, which rules out std::make_unique here.
  return std::unique_ptr<LoadedModule>(new LoadedModule(handle, entries, path));
}

LoadedModule::LoadedModule(void* handle, ModuleEntries entries, std::string path)
    : handle_(handle), entries_(entries), path_(std::move(path)) {}

// Unloading leaves copies of the entry points dangling. StandaloneHost keeps such copies, so the
// module must outlive any host built from it.
LoadedModule::~LoadedModule() { Close(handle_); }

}  // namespace standalone_host
