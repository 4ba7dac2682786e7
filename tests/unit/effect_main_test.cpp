// Exceptions raised inside a command become its result and never reach the
// host.
#include <gtest/gtest.h>

#include <stdexcept>

#include "host_interface/pf_interface.h"
#include "plugin/effect_entry.h"

namespace {

// Puts throwing functions in the place of the host's add_param callback and runs parameter setup:
// a thrown PF_Err is returned by EffectMain with its own value, while another exception type
// becomes a general error code.
PF_Err RaiseCancel(PF_ProgPtr, PF_ParamIndex, PF_ParamDefPtr) { throw PF_Err{517}; }
PF_Err RaiseOther(PF_ProgPtr, PF_ParamIndex, PF_ParamDefPtr) {
  throw std::runtime_error("not a host error");
}

TEST(EffectMain, TurnsRaisedExceptionsIntoErrorCodes) {
  // Both structs start zeroed, and add_param is the only callback filled in.
  PF_InData in{};
  PF_OutData out{};
  in.inter.add_param = RaiseCancel;
  EXPECT_EQ(EffectMain(PF_Cmd_PARAMS_SETUP, &in, &out, nullptr, nullptr, nullptr), 517);
  in.inter.add_param = RaiseOther;
  EXPECT_EQ(EffectMain(PF_Cmd_PARAMS_SETUP, &in, &out, nullptr, nullptr, nullptr),
            PF_Err_INTERNAL_STRUCT_DAMAGED);
}

}  // namespace
