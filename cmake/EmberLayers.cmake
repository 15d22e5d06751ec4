# Layers as CMake targets, each seeing only the headers of what it links.
#
# A layer is a folder of sources (engine/core, fire, ...) made into one static library. Its
# headers are reached as "FOLDER/name.h" through an include root of its own, a folder in the
# build tree that holds nothing but a link to the layer's folder. A target's include path is
# thus its own root plus the roots of what it links (CMake carries PUBLIC include folders
# along), so an include of a layer that is not linked, an upward include, finds no file and
# fails the build. tests/layers checks that this stays so.
#
#   ember_layer(TARGET FOLDER [FILES f.h ...] [PUBLIC deps...] [PRIVATE deps...])
#
# FOLDER is relative to the project's root. With FILES, only those files of the folder are
# exposed (the engine's own top-level header, whose folder holds every engine layer).
function(ember_layer target folder)
  cmake_parse_arguments(L "" "" "FILES;PUBLIC;PRIVATE" ${ARGN})
  if(L_FILES)
    set(sources)
    foreach(f ${L_FILES})
      get_filename_component(stem ${f} NAME_WE)
      if(EXISTS ${PROJECT_SOURCE_DIR}/${folder}/${stem}.cpp)
        list(APPEND sources ${PROJECT_SOURCE_DIR}/${folder}/${stem}.cpp)
      endif()
    endforeach()
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
  endif()
  add_library(${target} STATIC ${sources})
  set(root ${PROJECT_BINARY_DIR}/layers/${target})
  if(L_FILES)
    file(MAKE_DIRECTORY ${root}/${folder})
    foreach(f ${L_FILES})
      if(NOT IS_SYMLINK ${root}/${folder}/${f})
        file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder}/${f} ${root}/${folder}/${f} SYMBOLIC)
      endif()
    endforeach()
  else()
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT IS_SYMLINK ${root}/${folder})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
    endif()
  endif()
  target_include_directories(${target} PUBLIC ${root})
  target_link_libraries(${target} PUBLIC ${L_PUBLIC} PRIVATE ${L_PRIVATE})
endfunction()
