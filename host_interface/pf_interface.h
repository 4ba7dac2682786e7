// Our declaration of the host's published effect interface: everything the
// effect and a host need, pinned to the host's 64-bit binary layout.
#pragma once

#include "host_interface/pf_basic_types.h"
#include "host_interface/pf_constants.h"
#include "host_interface/pf_entry.h"
#include "host_interface/pf_records.h"
#include "host_interface/pf_smart_render.h"
#include "host_interface/pf_suites.h"
