# Upward includes fail the build. Each probe is a one-line file that includes a header its
# target does not link; building it must fail because that header is not on its include path.
# The controls include headers their targets do link, so a probe fails for the right reason.
#
# Each entry: name|target the probe links|header it includes|"fails" or "builds"
set(EMBER_LAYER_PROBES
  "core_sees_no_scene|ember_core|engine/scene/object.h|fails"
  "scene_sees_no_physics|ember_scene|engine/physics/physics.h|fails"
  "scene_sees_no_store|ember_scene|engine/store/settings_store.h|fails"
  "scene_sees_no_ui|ember_scene|engine/ui/gui.h|fails"
  "audio_sees_no_physics|ember_audio|engine/physics/physics.h|fails"
  "physics_sees_no_fire|ember_physics|fire/fire_grid.h|fails"
  "fire_sees_no_game|ember_fire|game/scene_controller.h|fails"
  "fire_sees_no_engine_bundle|ember_fire|engine/engine.h|fails"
  "game_sees_no_fire|ember_game|fire/fire_manager.h|fails"
  "analysis_sees_no_app|ember_analysis|apps/ember/runner.h|fails"
  "gdal_stays_in_its_adapter|ember_app|gdal_priv.h|fails"
  "engine_sees_no_window|ember_engine|engine/window/window.h|fails"
  "fire_sees_no_window|ember_fire|engine/window/window.h|fails"
  "game_sees_no_window|ember_game|engine/window/window.h|fails"
  "scene_sees_core|ember_scene|engine/core/fields.h|builds"
  "fire_sees_physics|ember_fire|engine/physics/physics.h|builds"
  "app_sees_everything|ember_app|engine/engine.h|builds")
foreach(probe ${EMBER_LAYER_PROBES})
  string(REPLACE "|" ";" parts "${probe}")
  list(GET parts 0 name)
  list(GET parts 1 target)
  list(GET parts 2 header)
  list(GET parts 3 expect)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/layer_probes/${name}.cpp)
  file(WRITE ${source}.new "#include \"${header}\"\n")
  file(COPY_FILE ${source}.new ${source} ONLY_IF_DIFFERENT)
  add_library(layer_probe_${name} OBJECT EXCLUDE_FROM_ALL ${source})
  target_link_libraries(layer_probe_${name} PRIVATE ${target})
  add_test(NAME Layers.${name} COMMAND ${CMAKE_COMMAND} --build ${PROJECT_BINARY_DIR} --target layer_probe_${name})
  # Probes build in the tree the tests run from: one at a time.
  set_tests_properties(Layers.${name} PROPERTIES RESOURCE_LOCK layer_probes)
  if(expect STREQUAL "fails")
    set_tests_properties(Layers.${name} PROPERTIES PASS_REGULAR_EXPRESSION "${header}: No such file")
  endif()
endforeach()
