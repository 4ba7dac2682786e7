// Tells the host who the effect is before any command; the same identity the
// PiPL resource carries.
#include "plugin/effect_entry.h"
#include "vocabulary/effect_identity.h"

namespace {
const A_u_char* Text(const char* text) { return reinterpret_cast<const A_u_char*>(text); }
}  // namespace

A_Err PluginDataEntryFunction2(PF_PluginDataPtr inPtr, PF_PluginDataCB2 inPluginDataCallBackPtr,
                               SPBasicSuite* /*inSPBasicSuitePtr*/, const char* /*inHostName*/,
                               const char* /*inHostVersion*/) {
  using namespace effect_identity;
  return inPluginDataCallBackPtr(inPtr, Text(kDisplayName), Text(kMatchName), Text(kCategory),
                                 Text(kEntryPoint), kKind, kSpecVersionMajor, kSpecVersionMinor,
                                 kRegistrationReservedInfo, Text(kSupportUrl));
}
