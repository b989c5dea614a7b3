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
set_target_properties(brotlicommon-static brotlidec-static PROPERTIES COMPILE_OPTIONS "")
add_library(yf::brotli ALIAS brotlidec-static)

find_path(YF_NLOHMANN_JSON_HEADER nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH
          NO_DEFAULT_PATH REQUIRED)
set(json_headers "${CMAKE_BINARY_DIR}/build-machine-headers")
file(COPY "${YF_NLOHMANN_JSON_HEADER}/nlohmann" DESTINATION "${json_headers}")
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE "${json_headers}")

# The page packer runs during the build, so it is built for the build machine: either given (a
# native build that already has it) or built here from the same sources.
set(YF_HOST_PACK_PAGES "" CACHE FILEPATH "The page packer built for the build machine")
add_executable(pack_pages IMPORTED GLOBAL)
if(YF_HOST_PACK_PAGES)
  set_target_properties(pack_pages PROPERTIES IMPORTED_LOCATION "${YF_HOST_PACK_PAGES}")
else()
  include(ExternalProject)
  set(host_tools "${CMAKE_BINARY_DIR}/build-machine-tools")
  ExternalProject_Add(build_machine_tools
    SOURCE_DIR "${PROJECT_SOURCE_DIR}"
    BINARY_DIR "${host_tools}"
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DYF_BUILD_TESTS=OFF
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target pack_pages
    BUILD_BYPRODUCTS "${host_tools}/tools/pack_pages"
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
  set_target_properties(pack_pages PROPERTIES IMPORTED_LOCATION "${host_tools}/tools/pack_pages")
  add_dependencies(pack_pages build_machine_tools)
endif()
