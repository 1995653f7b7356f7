# Build rules of the tools: link lines, and the image fonts that fontgen
# renders from the Debian DejaVu package during the build.
find_package(Freetype REQUIRED)
target_link_libraries(fontgen PRIVATE Freetype::Freetype PNG::PNG)
target_link_libraries(logogen PRIVATE PNG::PNG)

set(LARK_DEJAVU_DIR /usr/share/fonts/truetype/dejavu CACHE PATH "Folder of the DejaVu TrueType fonts")

# lark_data_generator(TARGET FILE...): FILE... are made under
# ${LARK_GENERATED_DATA} by the custom commands of TARGET and go into the
# game's archives. data/ packs them after TARGET is built: a file made in
# another folder needs that target-level dependency, or generators such as
# Unix Makefiles find no rule for it.
function(lark_data_generator target)
  set_property(GLOBAL APPEND PROPERTY LARK_DATA_GENERATORS ${ARGN})
  set_property(GLOBAL APPEND PROPERTY LARK_DATA_GENERATOR_TARGETS ${target})
endfunction()

# lark_generate_font(OUT_SCRIPT TTF SIZE LAYER): DIR/SCRIPT.txt and DIR/_LAYER.png.
function(lark_generate_font script ttf size layer)
  get_filename_component(dir ${script} DIRECTORY)
  add_custom_command(
    OUTPUT ${script} ${dir}/_${layer}.png
    COMMAND fontgen --font ${LARK_DEJAVU_DIR}/${ttf} --size ${size} --layer ${layer} --out ${script}
    DEPENDS fontgen ${LARK_DEJAVU_DIR}/${ttf}
    COMMENT "Rendering image font ${layer}"
    VERBATIM)
  set_property(GLOBAL APPEND PROPERTY LARK_FONT_OUTPUTS ${script} ${dir}/_${layer}.png)
endfunction()

# Fonts of the game's sample data.
set(game_fonts ${LARK_GENERATED_DATA}/Game/fonts)
lark_generate_font(${game_fonts}/sans16.txt DejaVuSans.ttf 16 sans16)
lark_generate_font(${game_fonts}/sansbold22.txt DejaVuSans-Bold.ttf 22 sansbold22)
lark_data_generator(image_fonts
  ${game_fonts}/sans16.txt ${game_fonts}/_sans16.png
  ${game_fonts}/sansbold22.txt ${game_fonts}/_sansbold22.png)

# Pictures of the first screen, drawn by logogen.
set(game_images ${LARK_GENERATED_DATA}/Game/images)
set(game_image_files
  ${game_images}/emblem.png
  ${game_images}/button_normal.png
  ${game_images}/button_over.png
  ${game_images}/button_down.png)
add_custom_command(
  OUTPUT ${game_image_files}
  COMMAND logogen --out ${game_images}
  DEPENDS logogen
  COMMENT "Drawing the first screen's pictures"
  VERBATIM)
add_custom_target(game_images ALL DEPENDS ${game_image_files})
lark_data_generator(game_images ${game_image_files})

# The copy the tests load: ${LARK_TEST_BIN_DIR}/testdata/fonts/sans16.txt.
set(test_fonts ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/testdata/fonts)
lark_generate_font(${test_fonts}/sans16.txt DejaVuSans.ttf 16 sans16)

get_property(font_outputs GLOBAL PROPERTY LARK_FONT_OUTPUTS)
add_custom_target(image_fonts ALL DEPENDS ${font_outputs})

# The font and scene tests and the clip tree benchmark need the test copy
# before they run.
function(lark_fonts_test_dependency)
  foreach(user tests_fonts tests_scene bench_clip_tree)
    if(TARGET ${user})
      add_dependencies(${user} image_fonts)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL lark_fonts_test_dependency)
