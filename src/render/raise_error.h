// Raising a host error code as an exception; EffectMain turns it back into
// the command's result.
#pragma once

#include "host_interface/pf_basic_types.h"

// Throws the code as a PF_Err itself (not an enumerator's type), which is
// what the dispatcher catches.
[[noreturn]] inline void RaiseError(PF_Err err) { throw PF_Err{err}; }
