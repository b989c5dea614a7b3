# The Windows executable's resources and header settings. The resource script takes its values
# from the configuration file; the icon group is made from the PNG images of icons/png.
find_program(YF_ICOTOOL icotool REQUIRED)
find_program(YF_WINDRES NAMES ${CMAKE_RC_COMPILER} x86_64-w64-mingw32-windres REQUIRED)

file(READ "${CMAKE_CURRENT_SOURCE_DIR}/app.json" resources_json)
string(JSON YF_PRODUCT_NAME GET "${resources_json}" product_name)
string(JSON YF_VERSION GET "${resources_json}" version)
string(JSON resources_identifier GET "${resources_json}" identifier)
string(REPLACE "." ";" identifier_parts "${resources_identifier}")
list(GET identifier_parts 1 YF_COMPANY)  # com.<company>.<product>
string(REPLACE "." "," YF_VERSION_COMMAS "${YF_VERSION}.0")

set(windows_generated "${CMAKE_CURRENT_BINARY_DIR}/windows")
set(YF_ICON_FILE "${windows_generated}/app.ico")
set(YF_MANIFEST_FILE "${CMAKE_CURRENT_SOURCE_DIR}/windows/app.manifest")
configure_file(windows/resources.rc.in "${windows_generated}/resources.rc" @ONLY)

set(icon_images "")
foreach(size 16 24 32 48 64 256)
  list(APPEND icon_images "${CMAKE_CURRENT_SOURCE_DIR}/icons/png/${size}.png")
endforeach()
list(TRANSFORM icon_images PREPEND "--raw=" OUTPUT_VARIABLE icon_arguments)
add_custom_command(
  OUTPUT "${YF_ICON_FILE}"
  COMMAND ${YF_ICOTOOL} --create --output "${YF_ICON_FILE}" ${icon_arguments}
  DEPENDS ${icon_images}
  COMMENT "Making the application icon group from icons/png"
  VERBATIM)
add_custom_command(
  OUTPUT "${windows_generated}/resources.o"
  COMMAND ${YF_WINDRES} --codepage=65001 --input "${windows_generated}/resources.rc"
          --output "${windows_generated}/resources.o" --output-format=coff
  DEPENDS "${windows_generated}/resources.rc" "${YF_ICON_FILE}" "${YF_MANIFEST_FILE}"
  COMMENT "Compiling the executable's resources"
  VERBATIM)

# Adds the resources to an executable and sets its header: graphical subsystem and OS version
# 6.0, large-address aware, high-entropy ASLR, relocatable, NX, terminal-server aware, 1 MiB
# main-thread stack (4 KiB committed), 1 MiB heap reserve. The C and C++ runtimes are linked in,
# so the executable needs no DLL beyond the system's.
# (64-bit images are large-address aware without being told.)
function(add_windows_resources target)
  target_sources(${target} PRIVATE "${windows_generated}/resources.o")
  target_link_options(${target} PRIVATE
    -mwindows -static
    "LINKER:--subsystem,windows:6.0"
    "LINKER:--major-os-version,6" "LINKER:--minor-os-version,0"
    "LINKER:--high-entropy-va" "LINKER:--dynamicbase"
    "LINKER:--nxcompat" "LINKER:--tsaware"
    "SHELL:-Xlinker --stack -Xlinker 1048576,4096"
    "SHELL:-Xlinker --heap -Xlinker 1048576")
endfunction()
