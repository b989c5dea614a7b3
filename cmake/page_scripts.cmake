# embed_page_scripts(target namespace script.js:kName ...): packs page scripts into `target` as
# std::string_view constants, regenerated whenever a script changes. Each script first gets the
# core's fixed data where it marks it (tools/fill_page_script).
function(embed_page_scripts target namespace)
  foreach(entry IN LISTS ARGN)
    string(REPLACE ":" ";" parts "${entry}")
    list(GET parts 0 script)
    list(GET parts 1 name)
    get_filename_component(script "${script}" ABSOLUTE)
    get_filename_component(stem "${script}" NAME_WE)
    set(filled "${CMAKE_CURRENT_BINARY_DIR}/page_scripts/${stem}.filled.js")
    set(output "${CMAKE_CURRENT_BINARY_DIR}/page_scripts/${stem}.gen.cpp")
    add_custom_command(
      OUTPUT "${filled}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/page_scripts"
      COMMAND fill_page_script "${script}" "${filled}"
      DEPENDS "${script}" fill_page_script
      COMMENT "Filling in the page script ${stem}.js"
      VERBATIM)
    add_custom_command(
      OUTPUT "${output}"
      COMMAND ${CMAKE_COMMAND} -DINPUT=${filled} -DOUTPUT=${output} -DNAMESPACE=${namespace}
              -DNAME=${name} -P ${PROJECT_SOURCE_DIR}/cmake/embed_text.cmake
      DEPENDS "${filled}" ${PROJECT_SOURCE_DIR}/cmake/embed_text.cmake
      COMMENT "Packing the page script ${stem}.js"
      VERBATIM)
    target_sources(${target} PRIVATE "${output}")
  endforeach()
endfunction()
