# tolvane_add_test(NAME <name> SOURCES <files...> LIBRARIES <targets...> [TIMEOUT <seconds>]
#                  [PLATFORM <qpa platform>] [LAUNCHER <command...>]
#                  [ENVIRONMENT <NAME=value...>])
# Builds one Qt Test executable and registers it with CTest. Tests run headless
# (the offscreen platform) unless PLATFORM says otherwise; LAUNCHER runs the
# test through another program (an X server wrapper); ENVIRONMENT adds to the
# test's environment (a locale, say). The test's own main
# (tests/support) isolates HOME, the per-user configuration folder and the
# application directory in temporary folders.
function(tolvane_add_test)
    cmake_parse_arguments(T "" "NAME;TIMEOUT;PLATFORM" "SOURCES;LIBRARIES;LAUNCHER;ENVIRONMENT" ${ARGN})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    # The limits only catch a hung test; a sanitizer build runs every test
    # several times slower, so its limits are as much longer.
    if(TOLVANE_SANITIZE)
        math(EXPR T_TIMEOUT "${T_TIMEOUT} * 4")
    endif()
    # Qt Test's own limit for one test function (5 minutes) grows with the
    # test's.
    math(EXPR function_timeout_ms "${T_TIMEOUT} * 1000")
    if(function_timeout_ms LESS 300000)
        set(function_timeout_ms 300000)
    endif()
    if(NOT T_PLATFORM)
        set(T_PLATFORM offscreen)
    endif()
    add_executable(${T_NAME} ${T_SOURCES})
    set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_link_libraries(${T_NAME} PRIVATE tolvane_testsupport Qt6::Test ${T_LIBRARIES})
    add_test(NAME ${T_NAME} COMMAND ${T_LAUNCHER} $<TARGET_FILE:${T_NAME}>)
    set(environment "QT_QPA_PLATFORM=${T_PLATFORM};TOLVANE_BUILD_APP_DIR=${TOLVANE_APP_DIR};ASAN_OPTIONS=detect_leaks=1:abort_on_error=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/support/lsan.supp;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;QTEST_FUNCTION_TIMEOUT=${function_timeout_ms}")
    list(APPEND environment ${T_ENVIRONMENT})
    set_tests_properties(${T_NAME} PROPERTIES
        TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "${environment}")
endfunction()

# tolvane_autogen_follows_sources(<target>)
# In an existing build folder automoc does not look again when a header is
# added to a target's sources (its stamp does not depend on the list), and
# the link then misses the new class's meta-object. Forgets the stamp
# whenever the list of sources changes.
function(tolvane_autogen_follows_sources target)
    get_target_property(sources ${target} SOURCES)
    string(SHA1 hash "${sources}")
    set(key TOLVANE_AUTOGEN_SOURCES_${target})
    if(NOT "${hash}" STREQUAL "${${key}}")
        get_target_property(binary_dir ${target} BINARY_DIR)
        file(REMOVE ${binary_dir}/${target}_autogen/timestamp)
        set(${key} ${hash} CACHE INTERNAL "Sources of ${target} as automoc last saw them")
    endif()
endfunction()
