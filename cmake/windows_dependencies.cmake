# What the Windows cross build needs besides the cross compiler:
# - yf::brotli: Debian's Brotli source (unpacked into /usr/src by scripts/install-deps.sh),
#   compiled for the target as a subproject;
# - nlohmann_json::nlohmann_json: the header-only library of the build machine, exposed alone so
#   that the build machine's other headers stay out of the target's include path;
# - pack_pages: the page packer, a build tool, compiled for the build machine.
enable_language(C)

file(GLOB brotli_sources LIST_DIRECTORIES true /usr/src/brotli-*)
set(YF_BROTLI_SOURCE_DIR "${brotli_sources}" CACHE PATH "Brotli source folder (Debian's source package)")
if(NOT EXISTS "${YF_BROTLI_SOURCE_DIR}/c/dec/decode.c")
  message(FATAL_ERROR "No Brotli source in '${YF_BROTLI_SOURCE_DIR}': run scripts/install-deps.sh windows")
endif()
set(BROTLI_BUNDLED_MODE ON)
set(BROTLI_DISABLE_TESTS ON)
add_subdirectory("${YF_BROTLI_SOURCE_DIR}" brotli EXCLUDE_FROM_ALL)
# Third-party code: built with its own flags, not with this project's warnings-as-errors.
set_target_properties(brotlicommon-static brotlidec-static PROPERTIES COMPILE_OPTIONS ""
                      COMPILE_WARNING_AS_ERROR OFF)
add_library(yf::brotli ALIAS brotlidec-static)

find_path(YF_NLOHMANN_JSON_HEADER nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH
          NO_DEFAULT_PATH REQUIRED)
set(json_headers "${CMAKE_BINARY_DIR}/build-machine-headers")
file(COPY "${YF_NLOHMANN_JSON_HEADER}/nlohmann" DESTINATION "${json_headers}")
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE "${json_headers}")

# The build's own tools (page packer, permission generator, page-script filler) run during the build, so they are
# built for the build machine: taken from a native build that has them already (its tools
# folder), or built here from the same sources.
set(YF_HOST_TOOLS_DIR "" CACHE PATH "Folder of the build tools built for the build machine")
set(host_tools pack_pages make_permissions make_engine_abi fill_page_script)
set(host_tools_dir "${YF_HOST_TOOLS_DIR}")
if(NOT host_tools_dir)
  include(ExternalProject)
  set(host_build "${CMAKE_BINARY_DIR}/build-machine-tools")
  set(host_tools_dir "${host_build}/tools")
  list(TRANSFORM host_tools PREPEND "${host_tools_dir}/" OUTPUT_VARIABLE host_tool_files)
  ExternalProject_Add(build_machine_tools
    SOURCE_DIR "${PROJECT_SOURCE_DIR}"
    BINARY_DIR "${host_build}"
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DYF_BUILD_TESTS=OFF
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target ${host_tools}
    BUILD_BYPRODUCTS ${host_tool_files}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
endif()
foreach(tool IN LISTS host_tools)
  add_executable(${tool} IMPORTED GLOBAL)
  set_target_properties(${tool} PROPERTIES IMPORTED_LOCATION "${host_tools_dir}/${tool}")
  if(TARGET build_machine_tools)
    add_dependencies(${tool} build_machine_tools)
  endif()
endforeach()
