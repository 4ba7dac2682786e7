# Reads the effect's identity from the one header that defines it, so that
# the project version, the module's file name and its exported entry point
# are written nowhere else. Sets ZQ_MODULE_NAME, ZQ_ENTRY_POINT and
# ZQ_EFFECT_VERSION.
set(identity_header ${CMAKE_CURRENT_LIST_DIR}/../src/vocabulary/effect_identity.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${identity_header})
file(STRINGS ${identity_header} identity_lines REGEX "inline constexpr")
foreach(line IN LISTS identity_lines)
  if(line MATCHES "char k(ModuleName|EntryPoint)\\[\\] = \"([^\"]+)\"")
    set(identity_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
  elseif(line MATCHES "A_u_long kVersion(Major|Minor|BugFix) = ([0-9]+);")
    set(identity_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
  endif()
endforeach()
foreach(part ModuleName EntryPoint Major Minor BugFix)
  if(NOT DEFINED identity_${part})
    message(FATAL_ERROR "${identity_header} no longer defines its ${part} as expected")
  endif()
endforeach()
set(ZQ_MODULE_NAME ${identity_ModuleName})
set(ZQ_ENTRY_POINT ${identity_EntryPoint})
set(ZQ_EFFECT_VERSION ${identity_Major}.${identity_Minor}.${identity_BugFix})
