# Icons under ":/Bramble/pixmaps/": copies of public-domain Tango icons, and
# one drawn at build time from two of them (see resources/ICONS.md).
set(BRAMBLE_PIXMAPS brieflog casesensitively detaillog2 logfont magnifier
    search search_next search_previous wholewords)
add_executable(bramble_composeicon ${CMAKE_CURRENT_LIST_DIR}/composeicon.cpp)
target_link_libraries(bramble_composeicon PRIVATE Qt6::Gui)
set_target_properties(bramble_composeicon PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
set(BRAMBLE_WORDANDCASE ${CMAKE_CURRENT_BINARY_DIR}/pixmaps/wordandcase.png)
add_custom_command(OUTPUT ${BRAMBLE_WORDANDCASE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/pixmaps
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen
            $<TARGET_FILE:bramble_composeicon> ${BRAMBLE_WORDANDCASE}
            ${CMAKE_CURRENT_SOURCE_DIR}/pixmaps/casesensitively.png
            ${CMAKE_CURRENT_SOURCE_DIR}/pixmaps/wholewords.png
    DEPENDS bramble_composeicon
            ${CMAKE_CURRENT_SOURCE_DIR}/pixmaps/casesensitively.png
            ${CMAKE_CURRENT_SOURCE_DIR}/pixmaps/wholewords.png
    COMMENT "Drawing the word-and-case icon")
set(BRAMBLE_PIXMAP_ENTRIES "")
foreach(icon ${BRAMBLE_PIXMAPS})
    string(APPEND BRAMBLE_PIXMAP_ENTRIES "  <file alias=\"${icon}.png\">${CMAKE_CURRENT_SOURCE_DIR}/pixmaps/${icon}.png</file>\n")
endforeach()
string(APPEND BRAMBLE_PIXMAP_ENTRIES "  <file alias=\"wordandcase.png\">${BRAMBLE_WORDANDCASE}</file>")
configure_file(${CMAKE_CURRENT_LIST_DIR}/pixmaps.qrc.in ${CMAKE_CURRENT_BINARY_DIR}/bramble_pixmaps.qrc @ONLY)
set(BRAMBLE_RCC_CPP ${CMAKE_CURRENT_BINARY_DIR}/qrc_bramble_pixmaps.cpp)
list(TRANSFORM BRAMBLE_PIXMAPS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/pixmaps/ OUTPUT_VARIABLE BRAMBLE_PIXMAP_FILES)
list(TRANSFORM BRAMBLE_PIXMAP_FILES APPEND .png)
add_custom_command(OUTPUT ${BRAMBLE_RCC_CPP}
    COMMAND Qt6::rcc --name bramble_pixmaps -o ${BRAMBLE_RCC_CPP} ${CMAKE_CURRENT_BINARY_DIR}/bramble_pixmaps.qrc
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/bramble_pixmaps.qrc ${BRAMBLE_PIXMAP_FILES} ${BRAMBLE_WORDANDCASE}
    COMMENT "Compiling the Bramble icons")
set_source_files_properties(${BRAMBLE_RCC_CPP} PROPERTIES SKIP_AUTOGEN ON)
set(BRAMBLE_PIXMAP_SOURCES ${BRAMBLE_RCC_CPP})
