// The two functions a module exports to the host, their types, and the
// registration callback the host hands to the second one.
#pragma once

#include "host_interface/pf_records.h"

// Fixes the signatures and the export name through which a host finds and calls a module. The host
// calls the registration export with an opaque inPtr and a callback; the module hands that inPtr
// back through the callback, along with the effect's names, versions and the name of its entry
// point. That entry point has the PF_FilterProc shape.
struct PF_PluginData;
using PF_PluginDataPtr = PF_PluginData*;

using PF_PluginDataCB2 = A_Err (*)(PF_PluginDataPtr inPtr, const A_u_char* name,
                                   const A_u_char* match_name, const A_u_char* category,
                                   const A_u_char* entry_point_name, A_long kind,
                                   A_long api_version, A_long api_subversion, A_long reserved_info,
                                   const A_u_char* support_url);

using PF_FilterProc = PF_Err (*)(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                                 PF_ParamList params, PF_LayerDef* output, void* extra);

using PluginDataEntryFunction2Ptr = A_Err (*)(PF_PluginDataPtr inPtr, PF_PluginDataCB2 callback,
                                              SPBasicSuite* pica_basicP, const char* host_name,
                                              const char* host_version);

inline constexpr char kPluginDataEntryExportName[] = "PluginDataEntryFunction2";
inline constexpr A_long AE_RESERVED_INFO = 8;

#if defined(_WIN32)
// C linkage keeps the exported name unmangled, so a lookup by plain string finds it.
#define PF_MODULE_EXPORT extern "C" __declspec(dllexport)
#else
#define PF_MODULE_EXPORT extern "C" __attribute__((visibility("default")))
#endif
