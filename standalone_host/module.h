// Loads an effect module by path and finds its two entry points, the way the
// host does: nothing but the exports is used.
#pragma once

#include <memory>
#include <string>

#include "host_interface/pf_entry.h"

namespace standalone_host {

struct ModuleEntries {
  PF_FilterProc effect_main = nullptr;
  PluginDataEntryFunction2Ptr plugin_data_entry = nullptr;
};

class LoadedModule {
 public:
  // Loads the module; on failure the result is empty and *error says why.
  static std::unique_ptr<LoadedModule> Load(const std::string& path, std::string* error);
  ~LoadedModule();
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

  const ModuleEntries& entries() const { return entries_; }
  const std::string& path() const { return path_; }

 private:
  LoadedModule(void* handle, ModuleEntries entries, std::string path);
  void* handle_;
  ModuleEntries entries_;
  std::string path_;
};

}  // namespace standalone_host
