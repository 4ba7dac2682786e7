// The pre-render when its record cannot be allocated. This program is linked
// with the nothrow operator new wrapped, so that a test can make the next
// allocation on its thread fail.
#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "render/pre_render_record.h"
#include "render/render_commands.h"

namespace {
thread_local bool fail_next_allocation = false;
}  // namespace

extern "C" void* __real__ZnwmRKSt9nothrow_t(std::size_t size, const std::nothrow_t& tag) noexcept;
extern "C" void* __wrap__ZnwmRKSt9nothrow_t(std::size_t size, const std::nothrow_t& tag) noexcept {
  if (fail_next_allocation) {
    fail_next_allocation = false;
    return nullptr;
  }
  return __real__ZnwmRKSt9nothrow_t(size, tag);
}

namespace {

int layer_checkouts = 0;
PF_Err CountCheckout(PF_ProgPtr, PF_ParamIndex, A_long, const PF_RenderRequest*, A_long, A_long,
                     A_u_long, PF_CheckoutResult*) {
  ++layer_checkouts;
  return PF_Err_NONE;
}

void HostsOwnDeleter(void*) {}

TEST(PreRender, WithoutMemoryForItsRecordFailsAndLeavesTheAnswerAlone) {
  PF_InData in{};
  in.width = 64;
  in.height = 48;
  in.downsample_x = in.downsample_y = PF_RationalScale{1, 1};
  PF_PreRenderInput input{};
  input.output_request.rect = PF_LRect{0, 0, 64, 48};
  // What the host had in the answer: a pointer of its own among it.
  int hosts_own_data = 0;
  PF_PreRenderOutput answer;
  std::memset(&answer, 0x5C, sizeof(answer));
  answer.pre_render_data = &hosts_own_data;
  answer.delete_pre_render_data_func = HostsOwnDeleter;
  const PF_PreRenderOutput before = answer;
  PF_PreRenderCallbacks callbacks{CountCheckout, nullptr};
  PF_PreRenderExtra extra{&input, &answer, &callbacks};

  layer_checkouts = 0;
  fail_next_allocation = true;
  EXPECT_EQ(PreRender(&in, nullptr, nullptr, &extra), PF_Err_OUT_OF_MEMORY);
  EXPECT_EQ(std::memcmp(&answer, &before, sizeof(answer)), 0) << "no field of the answer changes";
  EXPECT_EQ(layer_checkouts, 0) << "nothing is asked of the host";

  // With memory the same call hands over its record and the host frees it.
  EXPECT_EQ(PreRender(&in, nullptr, nullptr, &extra), PF_Err_NONE);
  ASSERT_NE(answer.pre_render_data, &hosts_own_data);
  EXPECT_EQ(answer.delete_pre_render_data_func, DeletePreRenderRecord);
  EXPECT_EQ(layer_checkouts, 1);
  answer.delete_pre_render_data_func(answer.pre_render_data);
}

}  // namespace
