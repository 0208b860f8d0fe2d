# ostrel_embed_recipes(<target> <folder> <stages...>): compiles each stage's
# <folder>/<stage>.prompt.md and <stage>.schema.json into <target> as the
# string views the recipes header declares. The source is generated at build
# time, so editing a recipe file rebuilds the library.

set(OSTREL_EMBED_RECIPES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedRecipes.cmake)

function(ostrel_embed_recipes target folder)
  set(folder ${CMAKE_CURRENT_SOURCE_DIR}/${folder})
  set(inputs "")
  foreach(stage IN LISTS ARGN)
    list(APPEND inputs ${folder}/${stage}.prompt.md ${folder}/${stage}.schema.json)
  endforeach()
  string(REPLACE ";" "," stages "${ARGN}")
  set(output ${CMAKE_CURRENT_BINARY_DIR}/generated/${target}Recipes.cpp)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DFOLDER=${folder} -DSTAGES=${stages} -DOUTPUT=${output}
            -P ${OSTREL_EMBED_RECIPES_SCRIPT}
    DEPENDS ${inputs} ${OSTREL_EMBED_RECIPES_SCRIPT}
    COMMENT "Embedding the stage recipes of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
  # Its own translation unit: an edited recipe recompiles only this source, and
  # the unity batches (which the lint's never-built database lists) name no
  # file that exists only after a build.
  set_source_files_properties(${output} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
