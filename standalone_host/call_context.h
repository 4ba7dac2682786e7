// The state of one command while the effect runs it: what the host handed
// over, what the effect has done so far, and which calls are to fail. The
// effect_ref of the command points at it; the basic suite, which receives no
// reference, finds it through the calling thread.
#pragma once

#include <map>
#include <vector>

#include "standalone_host/standalone_host.h"

namespace standalone_host {

struct CallContext {
  const StandaloneHost* host = nullptr;
  const Faults* faults = nullptr;
  CallRecord* record = nullptr;
  std::vector<PF_ParamDef>* added_params = nullptr;  // parameter setup only
  const FrameRequest* request = nullptr;
  int iterate_threads = 1;
  WorkerPool* workers = nullptr;  // null: iterate on the calling thread alone

  std::map<const PF_EffectWorld*, PF_PixelFormat> worlds;  // worlds handed out
  const Image* layer = nullptr;                            // the layer at the render's resolution
  PF_EffectWorld input_world{};                            // what checkout_layer_pixels hands out
  PF_EffectWorld decoy_world{};                            // left behind by a failed input checkout
  PF_EffectWorld* output_world = nullptr;
  std::map<A_long, PF_LRect> granted;                // input rectangle per checkout id
  std::map<const PF_ParamDef*, A_long> checked_out;  // the effect's records

  PF_ProgPtr effect_ref() { return reinterpret_cast<PF_ProgPtr>(this); }
  static CallContext& Of(PF_ProgPtr effect_ref) {
    return *reinterpret_cast<CallContext*>(effect_ref);
  }
  ParamValues ValuesAt(A_long what_time, A_u_long time_scale) const;
  // Records a host call by name; its injected error, or PF_Err_NONE.
  PF_Err Enter(const std::string& call) const {
    record->calls.push_back(call);
    return call == faults->failing_call ? faults->failing_call_error : PF_Err_NONE;
  }

  // The context of the command running on this thread, if any.
  static CallContext* Current();
  // Makes this the current context of the thread for its lifetime.
  class Scope {
   public:
    explicit Scope(CallContext* context);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    CallContext* previous_;
  };
};

// The host's suites and callbacks, shared by every command.
SPBasicSuite* BasicSuite();
PF_InteractCallbacks InteractCallbacks();
PF_PreRenderCallbacks* PreRenderCallbacks();
PF_SmartRenderCallbacks* SmartRenderCallbacks();

}  // namespace standalone_host
