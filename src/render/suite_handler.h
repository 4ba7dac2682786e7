// Acquires host suites for the length of one command and releases each of
// them when the command ends, on return and on unwinding alike.
#pragma once

#include <array>
#include <cstring>

#include "host_interface/pf_constants.h"
#include "host_interface/pf_suites.h"
#include "render/raise_error.h"

class SuiteHandler {
 public:
  explicit SuiteHandler(SPBasicSuite* basic) : basic_(basic) {
    if (basic_ == nullptr) RaiseError(PF_Err_BAD_CALLBACK_PARAM);
  }
  SuiteHandler(const SuiteHandler&) = delete;
  SuiteHandler& operator=(const SuiteHandler&) = delete;

  ~SuiteHandler() {
    for (int i = count_ - 1; i >= 0; --i) basic_->ReleaseSuite(held_[i].name, held_[i].version);
  }

  // The suite by exact name and version, acquired on first use in this scope.
  // A host that refuses it, or hands back none, raises BAD_CALLBACK_PARAM.
  template <typename Suite>
  const Suite* Get(const char* name, int version) {
    for (int i = 0; i < count_; ++i) {
      if (held_[i].version == version && std::strcmp(held_[i].name, name) == 0) {
        return static_cast<const Suite*>(held_[i].suite);
      }
    }
    if (count_ == static_cast<int>(held_.size())) RaiseError(PF_Err_INTERNAL_STRUCT_DAMAGED);
    const void* suite = nullptr;
    if (basic_->AcquireSuite(name, version, &suite) != 0 || suite == nullptr) {
      RaiseError(PF_Err_BAD_CALLBACK_PARAM);
    }
    held_[count_++] = Held{name, version, suite};
    return static_cast<const Suite*>(suite);
  }

 private:
  struct Held {
    const char* name;
    int version;
    const void* suite;
  };
  SPBasicSuite* basic_;
  std::array<Held, 4> held_{};
  int count_ = 0;
};
