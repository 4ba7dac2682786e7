// The built Linux module, loaded once per test program through the standalone host.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "standalone_host/standalone_host.h"

inline const standalone_host::LoadedModule& BuiltModule() {
  static const std::unique_ptr<standalone_host::LoadedModule> module = [] {
    std::string error;
    auto loaded = standalone_host::LoadedModule::Load(ZQ_MODULE_PATH, &error);
    if (!loaded) {
      ADD_FAILURE() << error;
      std::abort();
    }
    return loaded;
  }();
  return *module;
}

// A host with the effect applied: registered, set up, parameters added.
inline standalone_host::StandaloneHost AppliedHost(int threads = 1) {
  standalone_host::StandaloneHost host(BuiltModule().entries(), standalone_host::HostOptions{threads});
  std::string error;
  EXPECT_TRUE(host.Apply(&error)) << error;
  return host;
}
