# Icons of the editor under ":/Tolvane/pixmaps/": copies of public-domain
# Tango icons chosen by meaning, a few drawn at build time from two of them,
# and the splash screen drawn at build time (see resources/ICONS.md).
set(MAINUI_TANGO_16 /usr/share/icons/Tango/16x16)
set(MAINUI_COPIED_PIXMAPS
    "FileNew=actions/document-new.png"
    "FileOpen=actions/document-open.png"
    "FileSave=actions/document-save.png"
    "FilePrint=actions/document-print.png"
    "SetupPath=categories/preferences-system.png"
    "SetStartNode=actions/go-home.png"
    "snap=actions/format-justify-left.png"
    "movetogether=actions/view-fullscreen.png"
    "PointerTool=devices/input-mouse.png"
    "Connector=status/connect_established.png"
    "TextTool=apps/accessories-text-editor.png"
    "AddBreakpoint=actions/media-record.png"
    "RMBreakpoint=actions/list-remove.png"
    "RMAllBreakpoint=actions/edit-clear.png"
    "run=actions/media-playback-start.png"
    "runDebug=actions/media-skip-forward.png"
    "pause=actions/media-playback-pause.png"
    "step=actions/go-next.png"
    "continue=actions/media-seek-forward.png"
    "stop=actions/media-playback-stop.png"
    "searchmorenodes=apps/system-software-update.png"
    "FlowView=mimetypes/x-office-drawing.png"
    "EnvVar=mimetypes/x-office-spreadsheet.png"
    "EnvVarEdit=actions/document-properties.png"
    "EnvVarAdd=actions/list-add.png"
    "EnvVarDelete=actions/list-remove.png"
    "EnvVarRefresh=actions/view-refresh.png"
    "ToolBox=categories/applications-accessories.png"
    "DefaultPlugin=mimetypes/application-x-executable.png"
    "checkbox=actions/edit-select-all.png"
    "errorhandling=status/dialog-warning.png"
    "GroupIcon=places/folder.png"
    "createUI=actions/window-new.png"
    "modifyUI=apps/preferences-system-windows.png"
    "addNode=actions/list-add.png"
    "search=actions/edit-find.png"
    "magnifier_nomenu=actions/system-search.png")
# name=base+badge: the base icon with the badge in its lower right corner,
# drawn by the runner library's icon composer.
set(MAINUI_COMPOSED_PIXMAPS
    "ZoomIn=actions/system-search.png+actions/list-add.png"
    "ZoomOut=actions/system-search.png+actions/list-remove.png"
    "FileSaveAll=actions/document-save.png+actions/document-save.png")

add_executable(mainui_drawsplash ${CMAKE_CURRENT_LIST_DIR}/drawsplash.cpp)
target_link_libraries(mainui_drawsplash PRIVATE Qt6::Gui)
set_target_properties(mainui_drawsplash PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

set(MAINUI_PIXMAP_DIR ${CMAKE_CURRENT_BINARY_DIR}/pixmaps)
set(MAINUI_PIXMAP_ENTRIES "")
set(MAINUI_PIXMAP_FILES "")
foreach(entry ${MAINUI_COPIED_PIXMAPS})
    string(REPLACE "=" ";" pair ${entry})
    list(GET pair 0 name)
    list(GET pair 1 source)
    string(APPEND MAINUI_PIXMAP_ENTRIES "  <file alias=\"${name}.png\">${MAINUI_TANGO_16}/${source}</file>\n")
    list(APPEND MAINUI_PIXMAP_FILES ${MAINUI_TANGO_16}/${source})
endforeach()
foreach(entry ${MAINUI_COMPOSED_PIXMAPS})
    string(REGEX MATCH "^([^=]+)=([^+]+)\\+(.+)$" matched ${entry})
    set(name ${CMAKE_MATCH_1})
    set(base ${MAINUI_TANGO_16}/${CMAKE_MATCH_2})
    set(badge ${MAINUI_TANGO_16}/${CMAKE_MATCH_3})
    set(output ${MAINUI_PIXMAP_DIR}/${name}.png)
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${MAINUI_PIXMAP_DIR}
        COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen
                $<TARGET_FILE:bramble_composeicon> ${output} ${base} ${badge}
        DEPENDS bramble_composeicon ${base} ${badge}
        COMMENT "Drawing the icon ${name}")
    string(APPEND MAINUI_PIXMAP_ENTRIES "  <file alias=\"${name}.png\">${output}</file>\n")
    list(APPEND MAINUI_PIXMAP_FILES ${output})
endforeach()
set(MAINUI_SPLASH ${MAINUI_PIXMAP_DIR}/splash.png)
add_custom_command(OUTPUT ${MAINUI_SPLASH}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${MAINUI_PIXMAP_DIR}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen
            $<TARGET_FILE:mainui_drawsplash> ${MAINUI_SPLASH}
    DEPENDS mainui_drawsplash
    COMMENT "Drawing the splash screen")
string(APPEND MAINUI_PIXMAP_ENTRIES "  <file alias=\"splash.png\">${MAINUI_SPLASH}</file>")
list(APPEND MAINUI_PIXMAP_FILES ${MAINUI_SPLASH})

configure_file(${CMAKE_CURRENT_LIST_DIR}/pixmaps.qrc.in ${CMAKE_CURRENT_BINARY_DIR}/tolvane_pixmaps.qrc @ONLY)
set(MAINUI_RCC_CPP ${CMAKE_CURRENT_BINARY_DIR}/qrc_tolvane_pixmaps.cpp)
add_custom_command(OUTPUT ${MAINUI_RCC_CPP}
    COMMAND Qt6::rcc --name tolvane_pixmaps -o ${MAINUI_RCC_CPP} ${CMAKE_CURRENT_BINARY_DIR}/tolvane_pixmaps.qrc
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/tolvane_pixmaps.qrc ${MAINUI_PIXMAP_FILES}
    COMMENT "Compiling the Tolvane icons")
set_source_files_properties(${MAINUI_RCC_CPP} PROPERTIES SKIP_AUTOGEN ON)
set(MAINUI_PIXMAP_SOURCES ${MAINUI_RCC_CPP})
