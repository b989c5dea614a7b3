# Optimised builds get the hardening that Debian's tools check for: fortified C library calls,
# stack protector, and on Linux stack-clash protection and full RELRO with immediate binding.
# (Control-flow protection is left out: Debian 12's start files do not carry its mark, so the
# program would never be marked as protected.) Executables are position independent as the toolchain makes them (Debian's compiler defaults
# to PIE; the Windows linker flags are set with the executable's resources). Sanitized builds
# are left alone: the address sanitizer replaces the fortified functions itself.
if(YF_SANITIZE)
  return()
endif()
set(optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
add_compile_options("$<${optimised}:-fstack-protector-strong>")
add_link_options("$<${optimised}:-fstack-protector-strong>")
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  add_compile_definitions("$<${optimised}:_FORTIFY_SOURCE=2>")
  add_compile_options("$<${optimised}:-fstack-clash-protection>")
  add_link_options("$<${optimised}:LINKER:-z,relro,-z,now>")
elseif(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  # MinGW-w64's fortified functions and stack protector come from libssp, which the compiler
  # driver links for -fstack-protector-strong (statically, like the rest of the runtime).
  add_compile_definitions("$<${optimised}:_FORTIFY_SOURCE=2>")
endif()
unset(optimised)
