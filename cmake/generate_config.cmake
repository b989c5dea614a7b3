# Turns the program's configuration file (JSON) into a header with one constexpr AppConfig.
# Usage: cmake -DINPUT=app.json -DOUTPUT=app_config.gen.hpp [-DSTART_PAGE=page.html]
#        -P generate_config.cmake
cmake_minimum_required(VERSION 3.25)

file(READ "${INPUT}" json)

function(cxx_string out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()

# Reads a member of a JSON object and renders it as a C++ literal: strings quoted, null as
# std::nullopt, booleans and numbers as they are.
function(member out object key)
  string(JSON type TYPE "${object}" ${key})
  string(JSON value GET "${object}" ${key})
  if(type STREQUAL "STRING")
    cxx_string(value "${value}")
  elseif(type STREQUAL "NULL")
    set(value "std::nullopt")
  elseif(type STREQUAL "BOOLEAN")
    if(value)
      set(value "true")
    else()
      set(value "false")
    endif()
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

function(optional_size out object wkey hkey)
  string(JSON wtype TYPE "${object}" ${wkey})
  if(wtype STREQUAL "NULL")
    set(${out} "std::nullopt" PARENT_SCOPE)
  else()
    string(JSON w GET "${object}" ${wkey})
    string(JSON h GET "${object}" ${hkey})
    set(${out} "LogicalSize{${w}, ${h}}" PARENT_SCOPE)
  endif()
endfunction()

set(window_fields
  create_at_start start_page title center keep_inside_screen resizable maximizable minimizable
  closable fullscreen maximized visible focus focusable decorations shadow transparent
  always_on_top always_on_bottom skip_taskbar content_protected user_agent private_profile
  local_scheme_https drag_drop zoom_hotkeys browser_extensions autofill)

string(JSON window_count LENGTH "${json}" windows)
set(windows "")
math(EXPR last "${window_count} - 1")
foreach(i RANGE ${last})
  string(JSON w GET "${json}" windows ${i})
  member(label "${w}" label)
  member(width "${w}" width)
  member(height "${w}" height)
  optional_size(min_size "${w}" min_width min_height)
  optional_size(max_size "${w}" max_width max_height)
  string(JSON theme_type TYPE "${w}" theme)
  if(theme_type STREQUAL "NULL")
    set(theme "Theme::system")
  else()
    string(JSON theme GET "${w}" theme)
    set(theme "Theme::${theme}")
  endif()
  set(entry "    WindowDefinition{\n        .label = ${label},\n")
  foreach(field IN LISTS window_fields)
    member(v "${w}" ${field})
    # Keep the designated initialisers in declaration order.
    if(field STREQUAL "start_page")
      # A test build may open another packed page first.
      if(DEFINED START_PAGE AND NOT START_PAGE STREQUAL "")
        cxx_string(v "${START_PAGE}")
      endif()
      string(APPEND entry "        .start_page = ${v},\n")
    elseif(field STREQUAL "title")
      string(APPEND entry "        .title = ${v},\n")
      string(APPEND entry "        .inner_size = LogicalSize{${width}, ${height}},\n")
      string(APPEND entry "        .min_inner_size = ${min_size},\n")
      string(APPEND entry "        .max_inner_size = ${max_size},\n")
    elseif(field STREQUAL "content_protected")
      string(APPEND entry "        .content_protected = ${v},\n        .theme = ${theme},\n")
    else()
      string(APPEND entry "        .${field} = ${v},\n")
    endif()
  endforeach()
  string(APPEND entry "    },\n")
  string(APPEND windows "${entry}")
endforeach()

string(JSON icon_count LENGTH "${json}" bundle icons)
set(icons "")
math(EXPR last "${icon_count} - 1")
foreach(i RANGE ${last})
  string(JSON icon GET "${json}" bundle icons ${i})
  cxx_string(icon "${icon}")
  string(APPEND icons "    ${icon},\n")
endforeach()

string(JSON security GET "${json}" security)
member(csp "${security}" content_security_policy)
member(freeze "${security}" freeze_prototype)
member(local_files "${security}" local_file_protocol)
member(product_name "${json}" product_name)
member(version "${json}" version)
member(identifier "${json}" identifier)
member(frontend_dir "${json}" frontend_dir)
member(global_api "${json}" global_script_api)
string(JSON package GET "${json}" package)
member(package_description "${package}" description)
member(package_name "${package}" name)
string(JSON bundle GET "${json}" bundle)
string(JSON install_mode GET "${bundle}" engine_install_mode)
member(install_silent "${bundle}" engine_install_silent)
string(JSON fixed_path ERROR_VARIABLE no_fixed_path GET "${bundle}" engine_fixed_runtime_path)
if(no_fixed_path)
  set(fixed_path "")
endif()
cxx_string(fixed_path "${fixed_path}")

file(WRITE "${OUTPUT}.tmp" "// Generated from the program's configuration file. Do not edit.
#pragma once

#include <yf/config.hpp>

namespace yf::generated {

inline constexpr std::array kWindows{
${windows}};

inline constexpr std::array<std::string_view, ${icon_count}> kBundleIcons{
${icons}};

inline constexpr AppConfig kAppConfig{
    .product_name = ${product_name},
    .version = ${version},
    .identifier = ${identifier},
    .package_description = ${package_description},
    .package_name = ${package_name},
    .frontend_dir = ${frontend_dir},
    .windows = kWindows,
    .security = SecuritySettings{
        .content_security_policy = ${csp},
        .freeze_prototype = ${freeze},
        .local_file_protocol = ${local_files},
    },
    .global_script_api = ${global_api},
    .bundle_icons = kBundleIcons,
    .engine_install = EngineInstall{
        .mode = EngineInstallMode::${install_mode},
        .silent = ${install_silent},
        .fixed_runtime_path = ${fixed_path},
    },
};

}  // namespace yf::generated
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
