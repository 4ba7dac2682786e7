// The built Linux module, loaded once per test program through the test host.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "test_host/test_host.h"

inline const test_host::LoadedModule& BuiltModule() {
  static const std::unique_ptr<test_host::LoadedModule> module = [] {
    std::string error;
    auto loaded = test_host::LoadedModule::Load(ZQ_MODULE_PATH, &error);
    if (!loaded) {
      ADD_FAILURE() << error;
      std::abort();
    }
    return loaded;
  }();
  return *module;
}

// A host with the effect applied: registered, set up, parameters added.
inline test_host::TestHost AppliedHost(int threads = 1) {
  test_host::TestHost host(BuiltModule().entries(), test_host::HostOptions{threads});
  std::string error;
  EXPECT_TRUE(host.Apply(&error)) << error;
  return host;
}
