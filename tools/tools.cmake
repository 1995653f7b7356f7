# Build rules of the tools: link lines, and the image fonts that fontgen
# renders from the Debian DejaVu package during the build.
find_package(Freetype REQUIRED)
target_link_libraries(fontgen PRIVATE Freetype::Freetype PNG::PNG)
find_package(PkgConfig REQUIRED)
pkg_check_modules(RSVG REQUIRED IMPORTED_TARGET librsvg-2.0 cairo)
target_link_libraries(logogen PRIVATE PNG::PNG PkgConfig::RSVG)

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

# Pictures drawn by logogen from the SVG sources in data/art.
set(LARK_ART_DIR ${PROJECT_SOURCE_DIR}/data/art)

# lark_draw_picture(SVG OUT WIDTH HEIGHT): renders data/art/SVG to OUT (a
# path below ${LARK_GENERATED_DATA}) at WIDTH x HEIGHT pixels.
function(lark_draw_picture svg out width height)
  add_custom_command(
    OUTPUT ${out}
    COMMAND logogen svg ${LARK_ART_DIR}/${svg} ${out} ${width} ${height}
    DEPENDS logogen ${LARK_ART_DIR}/${svg}
    COMMENT "Drawing ${svg}"
    VERBATIM)
  set_property(GLOBAL APPEND PROPERTY LARK_PICTURE_OUTPUTS ${out})
endfunction()

# lark_draw_atlas(OUTDIR NAME PAGE_WIDTH PAGE_HEIGHT IMAGE SVG W H ID ...): one
# atlas page OUTDIR/properties/atlases/textures/NAME1.png with its description
# OUTDIR/properties/atlases/NAME.xml (see tools/logogen.cpp).
function(lark_draw_atlas outdir name page_width page_height)
  set(cells ${ARGN})
  set(args "")
  set(depends "")
  list(LENGTH cells count)
  set(i 0)
  while(i LESS count)
    list(SUBLIST cells ${i} 5 cell)
    list(GET cell 1 svg)
    list(REMOVE_AT cell 1)
    list(INSERT cell 1 ${LARK_ART_DIR}/${svg})
    list(APPEND args ${cell})
    list(APPEND depends ${LARK_ART_DIR}/${svg})
    math(EXPR i "${i} + 5")
  endwhile()
  set(outputs ${outdir}/properties/atlases/textures/${name}1.png ${outdir}/properties/atlases/${name}.xml)
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND logogen atlas ${outdir} ${name} ${page_width} ${page_height} ${args}
    DEPENDS logogen ${depends}
    COMMENT "Drawing the atlas page ${name}"
    VERBATIM)
  set_property(GLOBAL APPEND PROPERTY LARK_PICTURE_OUTPUTS ${outputs})
endfunction()

set(game_images ${LARK_GENERATED_DATA}/Game/images)
lark_draw_picture(emblem.svg ${game_images}/emblem.png 256 256)
lark_draw_picture(pulse.svg ${game_images}/pulse.png 256 128)
# Particle textures, beside the definitions that name them.
lark_draw_picture(particle_sparkle.svg ${LARK_GENERATED_DATA}/Game/particles/sparkle.png 32 32)
lark_draw_picture(particle_burst.svg ${LARK_GENERATED_DATA}/Game/particles/burst.png 32 32)
lark_draw_picture(frame_border.svg ${game_images}/frame_border.png 32 12)
lark_draw_picture(frame_corner.svg ${game_images}/frame_corner.png 20 20)
lark_draw_picture(background_tile.svg ${game_images}/background_tile.png 64 64)
# The game's cursors, set once the first loading has ended.
lark_draw_picture(cursor_game.svg ${game_images}/cursor_game.png 32 32)
lark_draw_picture(cursor_hand.svg ${game_images}/cursor_hand.png 32 32)
# The menus' pictures: background, panel, a disabled button, check box (and
# a disabled one, ticked or not) and slider parts.
lark_draw_picture(menu_background.svg ${game_images}/menu_background.png 512 384)
lark_draw_picture(menu_panel.svg ${game_images}/menu_panel.png 400 320)
lark_draw_picture(menu_button_disabled.svg ${game_images}/menu_button_disabled.png 220 52)
# The small buttons (the HUD's, the tutorial's and the profile choice's).
foreach(picture button_small_normal button_small_over button_small_down button_small_disabled)
  lark_draw_picture(${picture}.svg ${game_images}/${picture}.png 120 52)
endforeach()
lark_draw_picture(menu_check_off.svg ${game_images}/menu_check_off.png 36 36)
lark_draw_picture(menu_check_on.svg ${game_images}/menu_check_on.png 36 36)
lark_draw_picture(menu_check_off_disabled.svg ${game_images}/menu_check_off_disabled.png 36 36)
lark_draw_picture(menu_check_on_disabled.svg ${game_images}/menu_check_on_disabled.png 36 36)
lark_draw_picture(menu_slider_track.svg ${game_images}/menu_slider_track.png 240 16)
lark_draw_picture(menu_slider_knob.svg ${game_images}/menu_slider_knob.png 24 32)
# The profile and settings dialogs: the name field, the profile list's rows.
lark_draw_picture(menu_edit_field.svg ${game_images}/menu_edit_field.png 300 44)
lark_draw_picture(menu_profile_row.svg ${game_images}/menu_profile_row.png 600 48)
lark_draw_picture(menu_profile_row_on.svg ${game_images}/menu_profile_row_on.png 600 48)
# Item pictures and the request bubble of the level scenes.
foreach(item medicine pills laundry laundry_out reception surgery visitor heart pet)
  lark_draw_picture(item_${item}.svg ${game_images}/items/${item}.png 48 48)
endforeach()
lark_draw_picture(request_bubble.svg ${game_images}/items/request_bubble.png 72 72)
# ===== Building: pictures of the level's building parts. =====
lark_draw_picture(air_conditioner.svg ${game_images}/building/air_conditioner.png 96 64)
lark_draw_picture(air_conditioner_fan.svg ${game_images}/building/air_conditioner_fan.png 44 44)
lark_draw_picture(air_conditioner_lightning.svg ${game_images}/building/air_conditioner_lightning.png 24 36)
foreach(picture room_walls:240:192 room_bed:116:62 surgery_room:224:192 room_door:56:8 elevator_shaft:96:496
                elevator_cabin:96:96 elevator_door:46:96 reception_desk:160:56 room_mask_dark:240:192
                room_mask_bright:240:192 room_closed:240:192 surgery_curtain:100:120 surgery_sign:80:20 progress_bar:80:8
                progress_icon:12:12)
  string(REPLACE ":" ";" parts ${picture})
  list(GET parts 0 name)
  list(GET parts 1 width)
  list(GET parts 2 height)
  lark_draw_picture(${name}.svg ${game_images}/building/${name}.png ${width} ${height})
endforeach()
lark_draw_picture(ambulance.svg ${game_images}/building/ambulance.png 160 72)
lark_draw_picture(helicopter.svg ${game_images}/building/helicopter.png 160 72)
# The building around the rooms (walls, floors, the shaft's wall) and the
# rooftop reception's deck.
lark_draw_picture(ward_building.svg ${game_images}/building/ward_building.png 1024 768)
lark_draw_picture(rooftop_deck.svg ${game_images}/building/rooftop_deck.png 400 330)
# ===== End of the building's pictures. =====
# ===== Nurse: her animations (each also in the broken air conditioner's
# "Hot" look) and her cart's bodies and overlays; the intruder and the pet.
# =====
foreach(picture front left right pick)
  lark_draw_picture(nurse_${picture}.svg ${game_images}/nurse/nurse_${picture}.png 48 100)
  lark_draw_picture(nurse_${picture}_hot.svg ${game_images}/nurse/nurse_${picture}_hot.png 48 100)
endforeach()
# Her one-shot actions, strips of four 48 x 100 cells: refusing a task,
# mopping, sending someone out.
foreach(picture deny clean go_out)
  lark_draw_picture(nurse_${picture}.svg ${game_images}/nurse/nurse_${picture}.png 192 100)
  lark_draw_picture(nurse_${picture}_hot.svg ${game_images}/nurse/nurse_${picture}_hot.png 192 100)
endforeach()
foreach(picture body_side overlay_side body_down overlay_down body_up overlay_up)
  lark_draw_picture(cart_${picture}.svg ${game_images}/nurse/cart_${picture}.png 64 56)
endforeach()
# The intruder and a patient's pet.
lark_draw_picture(intruder.svg ${game_images}/nurse/intruder.png 44 100)
lark_draw_picture(pet_dog.svg ${game_images}/nurse/pet_dog.png 48 36)
# ===== End of the nurse's pictures. =====
# ===== Staff: the paramedic with the wheelchair, the doctor and the
# visitor, as animation strips (people 48 x 96, the chair 56 x 56 a cell). =====
foreach(picture paramedic_idle:2 doctor_idle:2 visitor_idle:2 paramedic_walk_left:4 paramedic_walk_right:4
                doctor_walk:4 visitor_walk:4)
  string(REPLACE ":" ";" parts ${picture})
  list(GET parts 0 name)
  list(GET parts 1 cells)
  math(EXPR width "48 * ${cells}")
  lark_draw_picture(${name}.svg ${game_images}/staff/${name}.png ${width} 96)
endforeach()
lark_draw_picture(wheelchair_left.svg ${game_images}/staff/wheelchair_left.png 224 56)
lark_draw_picture(wheelchair_right.svg ${game_images}/staff/wheelchair_right.png 224 56)
# ===== End of the staff's pictures. =====
# ===== Patients: the patient templates' pictures (strips of 4 cells are
# 64 x 112 each), the mood faces, the half heart and the combo badges. =====
# Each look (the man, the woman) has its own pictures at the reception, in
# the wheelchair, in bed and cured, so that a patient is drawn everywhere as
# it waited at the reception.
foreach(look man woman)
  foreach(picture patient_${look} patient_${look}_joy)
    lark_draw_picture(${picture}.svg ${game_images}/patients/${picture}.png 256 112)
  endforeach()
  foreach(side left right)
    lark_draw_picture(patient_${look}_wheelchair_${side}.svg
      ${game_images}/patients/patient_${look}_wheelchair_${side}.png 48 72)
  endforeach()
  lark_draw_picture(patient_${look}_in_bed.svg ${game_images}/patients/patient_${look}_in_bed.png 112 48)
endforeach()
foreach(picture face_normal face_irritated face_angry)
  lark_draw_picture(${picture}.svg ${game_images}/patients/${picture}.png 24 24)
endforeach()
lark_draw_picture(heart_half.svg ${game_images}/patients/heart_half.png 24 24)
foreach(picture combo_man combo_woman)
  lark_draw_picture(${picture}.svg ${game_images}/patients/${picture}.png 24 24)
endforeach()
# ===== End of the patients' pictures. =====
# ===== Stage: the level selection's level and stage buttons and the
# briefing pictures. =====
foreach(picture level_off level_on level_locked)
  lark_draw_picture(${picture}.svg ${game_images}/stage/${picture}.png 72 72)
endforeach()
foreach(picture stage_off stage_on stage_locked stage_expert_off stage_expert_on)
  lark_draw_picture(${picture}.svg ${game_images}/stage/${picture}.png 52 52)
endforeach()
lark_draw_picture(path_dot.svg ${game_images}/stage/path_dot.png 20 20)
# Each level's briefings show its ward; the last two levels' wards have a
# picture of their own for the stages that open the rooftop reception.
foreach(picture briefing_level00 briefing_level01 briefing_level02 briefing_level03 briefing_level03_rooftop
                briefing_level04 briefing_level04_rooftop)
  lark_draw_picture(${picture}.svg ${game_images}/stage/${picture}.png 240 200)
endforeach()
# ===== End of the stage pictures. =====
# ===== Clinic: the clinic's rooms, the item variants, the item badges and
# the hint panel. =====
lark_draw_picture(clinic_background.svg ${game_images}/clinic/background.png 1024 768)
foreach(item bed couch)
  foreach(level 1 2 3)
    lark_draw_picture(clinic_${item}_${level}.svg ${game_images}/clinic/${item}_${level}.png 176 120)
  endforeach()
endforeach()
foreach(level 1 2 3)
  lark_draw_picture(clinic_lamp_${level}.svg ${game_images}/clinic/lamp_${level}.png 144 176)
endforeach()
foreach(badge badge badge_over badge_off)
  lark_draw_picture(clinic_${badge}.svg ${game_images}/clinic/${badge}.png 48 48)
endforeach()
lark_draw_picture(clinic_hint_panel.svg ${game_images}/clinic/hint_panel.png 280 136)
# ===== End of the clinic's pictures. =====
# ===== Shop: the upgrade shop's buttons and tooltips, and the pictures the
# level's upgrades show. =====
foreach(picture upgrade_button_normal upgrade_button_over upgrade_button_disabled)
  lark_draw_picture(${picture}.svg ${game_images}/shop/${picture}.png 236 40)
endforeach()
foreach(picture upgrade_tooltip upgrade_tooltip_disabled)
  lark_draw_picture(${picture}.svg ${game_images}/shop/${picture}.png 280 150)
endforeach()
lark_draw_picture(upgrade_plant.svg ${game_images}/shop/upgrade_plant.png 32 60)
lark_draw_picture(upgrade_sofa.svg ${game_images}/shop/upgrade_sofa.png 96 48)
lark_draw_picture(upgrade_poster.svg ${game_images}/shop/upgrade_poster.png 48 64)
# ===== End of the shop's pictures. =====
# ===== Ward: the item sources the nurse fetches from (and the laundry, the
# trash), the pictures of the items she carries, the task markers and the
# laundry's bubble. =====
foreach(picture source_pharmacy:80:112 source_syringes:56:64 source_clothes:72:96 source_chart:72:80
                source_flowers:56:80 source_pills:56:64 source_first_aid_kit:56:56 source_mop:48:80
                source_trash:48:56 source_laundry:80:96)
  string(REPLACE ":" ";" parts ${picture})
  list(GET parts 0 name)
  list(GET parts 1 width)
  list(GET parts 2 height)
  lark_draw_picture(${name}.svg ${game_images}/ward/${name}.png ${width} ${height})
endforeach()
foreach(item syringe clothes chart flowers first_aid_kit bucket)
  lark_draw_picture(item_${item}.svg ${game_images}/items/${item}.png 48 48)
endforeach()
lark_draw_picture(water_splash.svg ${game_images}/ward/water_splash.png 72 24)
foreach(picture marker_background marker_checked marker_canceled)
  lark_draw_picture(${picture}.svg ${game_images}/ward/${picture}.png 32 32)
endforeach()
lark_draw_picture(particle_bubble.svg ${LARK_GENERATED_DATA}/Game/particles/bubble.png 32 32)
# ===== End of the ward's pictures. =====
# ===== Levels 1 to 4: the backdrop each level shows behind the building it
# shares with the first level. =====
foreach(level 01 02 03 04)
  lark_draw_picture(level_background_${level}.svg ${game_images}/levels/background_${level}.png 1024 768)
endforeach()
# ===== End of the levels' pictures. =====
# ===== Intro, loading screen and cutscenes =====
# The intro's slides, taken by path: full-screen pictures.
foreach(slide publisher framework title)
  lark_draw_picture(intro_${slide}.svg ${game_images}/intro/${slide}.png 1024 768)
endforeach()
# The cutscenes' pictures, one for each scene their slides tell (those of the
# cutscenes before a stage, then those after one), and the loading screen's
# bar.
foreach(picture arrival nurse first_shift crayons siblings night_square night_shift winter tea festive busy_week
        evening word_around_town town_greets children drawings night_notice dawn first_snow thaw photograph cake
        portrait thanks)
  lark_draw_picture(cutscene_${picture}.svg ${game_images}/cutscene/${picture}.png 800 450)
endforeach()
lark_draw_picture(loading_fill.svg ${game_images}/loading_fill.png 240 12)
# ===== end of intro, loading screen and cutscenes =====
# The first screen's buttons, cut from one atlas page.
lark_draw_atlas(${LARK_GENERATED_DATA}/Game Init 256 256
  images/button_normal button_normal.svg 220 52 IMAGE_BUTTON_NORMAL
  images/button_over button_over.svg 220 52 IMAGE_BUTTON_OVER
  images/button_down button_down.svg 220 52 IMAGE_BUTTON_DOWN)

# The window icon is no archive file: the program reads it from disk where
# the game description's relative path "../Games/data/medvale/Icon/Icon.ico"
# leads from the program's folder.
get_filename_component(LARK_WINDOW_ICON
  ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/../Games/data/medvale/Icon/Icon.ico ABSOLUTE)
add_custom_command(
  OUTPUT ${LARK_WINDOW_ICON}
  COMMAND logogen icon ${LARK_ART_DIR}/icon.svg ${LARK_WINDOW_ICON} 64
  DEPENDS logogen ${LARK_ART_DIR}/icon.svg
  COMMENT "Drawing the window icon"
  VERBATIM)
add_custom_target(game_icon ALL DEPENDS ${LARK_WINDOW_ICON})

get_property(picture_outputs GLOBAL PROPERTY LARK_PICTURE_OUTPUTS)
add_custom_target(game_images ALL DEPENDS ${picture_outputs})
lark_data_generator(game_images ${picture_outputs})

# Sounds and music of the sample data, synthesised and encoded by soundgen.
target_link_libraries(soundgen PRIVATE Vorbis::vorbisenc)
set(game_sound_files
  ${LARK_GENERATED_DATA}/Game/sounds/click.ogg
  ${LARK_GENERATED_DATA}/Game/sounds/hover.ogg
  ${LARK_GENERATED_DATA}/Game/sounds/chime.wav
  ${LARK_GENERATED_DATA}/Game/sounds/whoosh.au
  ${LARK_GENERATED_DATA}/Game/sounds/buy_upgrade.ogg
  ${LARK_GENERATED_DATA}/Game/music/menu_a.ogg
  ${LARK_GENERATED_DATA}/Game/music/menu_b.ogg
  ${LARK_GENERATED_DATA}/Game/music/level.ogg
  ${LARK_GENERATED_DATA}/Game/music/cutscene.ogg
  ${LARK_GENERATED_DATA}/Game/music/level_b.ogg
  ${LARK_GENERATED_DATA}/Game/music/level_c.ogg)
# ===== Playing: fireworks and a new patient's arrival. =====
list(APPEND game_sound_files ${LARK_GENERATED_DATA}/Game/sounds/fireworks.ogg
  ${LARK_GENERATED_DATA}/Game/sounds/new_patient.ogg)
# ===== End of playing. =====
# ===== Ward: a task queued, the tasks cleared, laundry washed, a patient
# moved out unhealed. =====
list(APPEND game_sound_files ${LARK_GENERATED_DATA}/Game/sounds/add_task.ogg
  ${LARK_GENERATED_DATA}/Game/sounds/clear_actions.ogg ${LARK_GENERATED_DATA}/Game/sounds/laundry.ogg
  ${LARK_GENERATED_DATA}/Game/sounds/patient_moved.ogg)
# ===== End of the ward. =====
# ===== Ward sounds: items, requests, shift end, vehicles and effects. =====
foreach(ward_sound item_pick_up item_drop use_mop use_trash new_request request_done
        patient_cured shift_end shift_end_fail siren chopper teleport ufo_heals
        brunhilda_sings curtain_show curtain_hide air_cond_broken)
  list(APPEND game_sound_files ${LARK_GENERATED_DATA}/Game/sounds/${ward_sound}.ogg)
endforeach()
# ===== End of the ward sounds. =====
add_custom_command(
  OUTPUT ${game_sound_files}
  COMMAND soundgen --out ${LARK_GENERATED_DATA}/Game
  DEPENDS soundgen
  COMMENT "Synthesising the sample sounds and music"
  VERBATIM)
add_custom_target(game_sounds ALL DEPENDS ${game_sound_files})
lark_data_generator(game_sounds ${game_sound_files})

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

# Particle definitions, written by pfxgen with the reader's serialize code.
target_link_libraries(pfxgen PRIVATE Boost::serialization)
target_include_directories(pfxgen PRIVATE ${PROJECT_SOURCE_DIR})
set(game_particles ${LARK_GENERATED_DATA}/Game/particles)
set(game_particle_files ${game_particles}/sparkle.xml ${game_particles}/burst.xml ${game_particles}/tap.xml
  ${game_particles}/buy_upgrade.xml)
# ===== Playing: the fireworks of the goal, the expert score and the victory. =====
list(APPEND game_particle_files ${game_particles}/fireworks.xml ${game_particles}/fireworks2.xml
  ${game_particles}/victory.xml)
# ===== End of playing. =====
# ===== Ward: the laundry's bubbles and its washing sparkle, and a lost heart's sparks. =====
list(APPEND game_particle_files ${game_particles}/bubbles.xml ${game_particles}/laundry.xml
  ${game_particles}/lost_heart.xml)
# ===== End of the ward. =====
add_custom_command(
  OUTPUT ${game_particle_files}
  COMMAND pfxgen ${game_particles}
  DEPENDS pfxgen
  COMMENT "Writing the particle definitions"
  VERBATIM)
add_custom_target(particle_definitions ALL DEPENDS ${game_particle_files})
lark_data_generator(particle_definitions ${game_particle_files})
