# QM_UNITY_LIBS: the libraries compiled in batches of eight files, as the test programs are with QM_UNITY_TESTS. A
# clean build (CI) parses the standard library, Qt and JSON headers once per batch instead of once per file; a
# developer's incremental build is quicker without, as one edited file recompiles alone.
option(QM_UNITY_LIBS "Compile the libraries in batches" OFF)

# qm_unity(<target>): batches the target's files when QM_UNITY_LIBS is on, except files that include GLib's headers,
# whose struct fields named "signals" Qt's keyword macro of the same name would break in a batch with Qt files.
function(qm_unity target)
    if(NOT QM_UNITY_LIBS)
        return()
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    # In a batch every file but the first is an included one, and g++ then warns about a coroutine frame holding a
    # type of that file's anonymous namespace, as it would for a header; each such type belongs to one file still.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    qm_unity_without_glib(${target})
endfunction()

# qm_unity_without_glib(<target>): leaves the target's files that include GLib's headers out of its batches: their
# struct fields named "signals" break under Qt's keyword macro of the same name when a Qt file comes first.
function(qm_unity_without_glib target)
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    foreach(source IN LISTS sources)
        file(STRINGS ${source} glib REGEX "^#include <(glib|gio|libsecret)")
        if(glib)
            set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
    endforeach()
endfunction()

# qm_module(<target> [DEPS <public targets>...] [PRIVATE_DEPS <targets>...] [FORBID_INCLUDES <prefixes>...])
# One library per module folder: every .cpp in the calling folder.
# Headers are included by their path under src/, e.g. "Platform/Text/Text.hpp".
# FORBID_INCLUDES names header folders above this module: including one of them fails the build, because every
# module shares one include root and a header-only upward include would otherwise go unnoticed.
function(qm_module target)
    cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;FORBID_INCLUDES" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.hpp)
    if(sources AND QM_ASAN AND QM_ASAN_REUSE AND NOT target IN_LIST QM_ASAN_TARGETS)
        # The sanitizer pass links what it doesn't instrument from a finished build of the same sources.
        file(RELATIVE_PATH folder ${PROJECT_BINARY_DIR} ${CMAKE_CURRENT_BINARY_DIR})
        add_library(${target} STATIC IMPORTED GLOBAL)
        set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${QM_ASAN_REUSE}/${folder}/lib${target}.a
                                                   SYSTEM OFF)
        target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
        target_link_libraries(${target} INTERFACE qm_settings ${ARG_DEPS} ${ARG_PRIVATE_DEPS})
        return()
    endif()
    if(sources)
        add_library(${target} STATIC ${sources} ${headers})
        target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
        target_link_libraries(${target} PUBLIC qm_settings ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
        qm_unity(${target})
    else()
        add_library(${target} INTERFACE ${headers})
        target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
        target_link_libraries(${target} INTERFACE qm_settings ${ARG_DEPS})
    endif()
    if(ARG_FORBID_INCLUDES)
        # Checked again only when a file of the module changed (a new file reconfigures through the glob); a check
        # that passes says nothing.
        string(REPLACE ";" "," forbidden "${ARG_FORBID_INCLUDES}")
        set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_include_check.stamp)
        add_custom_command(OUTPUT ${stamp}
            COMMAND ${CMAKE_COMMAND} -DDIR=${CMAKE_CURRENT_SOURCE_DIR} "-DFORBID=${forbidden}"
                    -P ${PROJECT_SOURCE_DIR}/cmake/QmCheckIncludes.cmake
            COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
            DEPENDS ${sources} ${headers} ${PROJECT_SOURCE_DIR}/cmake/QmCheckIncludes.cmake
            VERBATIM
            COMMENT "Checking that ${target} includes nothing above it")
        add_custom_target(${target}_include_check DEPENDS ${stamp})
        add_dependencies(${target} ${target}_include_check)
    endif()
endfunction()

# How a test program becomes CTest entries. Each program runs as a few shards (GoogleTest's own sharding), each shard
# one process running its share of the cases one after another: starting a process per case (and, for the UI, a
# QApplication and its fonts per case) cost more than most cases themselves. QM_TEST_PER_CASE gives the one entry
# per case that `ctest -R <case>` wants; the program's --gtest_filter does the same without it.
option(QM_TEST_PER_CASE "One CTest entry per test case instead of a few shards per program" OFF)
set(QM_TEST_SHARDS 2 CACHE STRING "Shards per test program, unless the program's folder sets QM_TEST_SHARDS_HERE")

# qm_add_gtests(<target> [ENVIRONMENT <var=value>...]): the program's CTest entries, `<target>/<shard>`. A folder whose
# cases take long sets QM_TEST_SHARDS_HERE before qm_test/qm_ui_test, so that its share of a parallel run is split.
function(qm_add_gtests target)
    cmake_parse_arguments(ARG "" "" "ENVIRONMENT" ${ARGN})
    if(QM_TEST_PER_CASE)
        gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 ENVIRONMENT "${ARG_ENVIRONMENT}")
        return()
    endif()
    set(shards ${QM_TEST_SHARDS})
    if(DEFINED QM_TEST_SHARDS_HERE)
        set(shards ${QM_TEST_SHARDS_HERE})
    endif()
    math(EXPR last "${shards} - 1")
    foreach(shard RANGE ${last})
        add_test(NAME ${target}/${shard} COMMAND ${target})
        # COST: the longer programs' shards start first, so no long shard is left to run alone at the end.
        set_tests_properties(${target}/${shard} PROPERTIES TIMEOUT 1500 COST ${shards}
            ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${shard};${ARG_ENVIRONMENT}")
    endforeach()
endfunction()

# QM_UNITY_TESTS compiles each test program as one translation unit, its files one after another in their folder's
# order (QM_UNITY_TESTS_BATCH_SIZE 0). Two files' private names always meet there, so a clash fails the build of the
# file that brings it instead of waiting for a new file to move the files into other batches; and a program parses
# GoogleTest's, Qt's and the JSON library's headers once. Measured on the whole tree, one unit a program costs less
# CPU time than batches of eight (docs/architecture.md, "Scripts and the build").
set(QM_UNITY_TESTS_BATCH_SIZE 0 CACHE STRING "Files in a test program's batch with QM_UNITY_TESTS (0: the whole program)")

# QM_CHECK_TEST_SOURCES: a second unit a program, its files in reverse order, only parsed (-fsyntax-only) and written
# as empty objects: a file that leans on what another file of its program included or defined finds it in one of the
# two orders only, so the default build, which compiles every file alone, can't fail on it unseen.
# scripts/check-includes.py covers what both orders can hide (a header that files on both sides include).
option(QM_CHECK_TEST_SOURCES "Also parse every test program in reverse order, as one unit" OFF)

# qm_test_batches(<target> <link items>...): the test program's batches, and its reverse-order check.
function(qm_test_batches target)
    if(NOT QM_UNITY_TESTS)
        return()
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QM_UNITY_TESTS_BATCH_SIZE})
    if(NOT QM_CHECK_TEST_SOURCES)
        return()
    endif()
    get_target_property(sources ${target} SOURCES)
    # A file the batches leave out (GLib's headers under Qt) stays out of this one too, through its own property.
    list(REVERSE sources)
    add_library(${target}_reversed OBJECT ${sources})
    set_target_properties(${target}_reversed PROPERTIES
        UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0
        CXX_COMPILER_LAUNCHER ${PROJECT_SOURCE_DIR}/cmake/qm-syntax-only.sh
        INCLUDE_DIRECTORIES "$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>"
        COMPILE_DEFINITIONS "$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>")
    target_link_libraries(${target}_reversed PRIVATE ${ARGN})
endfunction()

# qm_test(<target> [DEPS <targets>...] [SOURCES_DIRS dirs...])
# One test executable per module: every .cpp in the calling folder.
function(qm_test target)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(NOT sources)
        return()
    endif()
    add_executable(${target} ${sources})
    # tools/ for the stand-ins' header-only writers that test fixtures share.
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tools)
    target_link_libraries(${target} PRIVATE qm_settings ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${target} PRIVATE
        QM_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
        QM_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        QM_BINARY_DIR="${PROJECT_BINARY_DIR}")
    qm_test_batches(${target} qm_settings ${ARG_DEPS} GTest::gtest GTest::gmock)
    qm_add_gtests(${target})
endfunction()

# Precompiled Qt headers for the UI libraries. Every UI file parses the same Qt Widgets headers; precompiled once per
# library they cost that once: measured on one core, about a quarter of a UI file's compile time (2 to 4 s of 8),
# against some 18 s for the precompiled header itself, so only a library of eight files or more gains, and a test
# program compiled in batches of eight (QM_UNITY_TESTS) parses them once per batch already and loses. Off when the
# compiler runs through ccache, which doesn't cache files built with a precompiled header unless told to be sloppy
# about it: a developer's incremental ccache build is faster without.
if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
    set(qm_ui_pch_default OFF)
else()
    set(qm_ui_pch_default ON)
endif()
option(QM_UI_PCH "Precompile the Qt headers of the user interface's targets" ${qm_ui_pch_default})
set(QM_UI_PCH_HEADERS <QApplication> <QWidget> <QLabel> <QPushButton> <QBoxLayout> <QDialog> <QPainter> <QPointer>
    <QString> <QTimer>)

# qm_ui_precompile(<target> <headers>...): the target's files start from the precompiled headers when it has eight
# files or more, except files that include GLib's headers, whose struct fields named "signals" the Qt keyword macro of
# the same name would break.
function(qm_ui_precompile target)
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    list(LENGTH sources count)
    if(NOT QM_UI_PCH OR count LESS 8)
        return()
    endif()
    target_precompile_headers(${target} PRIVATE ${ARGN})
    foreach(source IN LISTS sources)
        file(STRINGS ${source} glib REGEX "^#include <(glib|gio)")
        if(glib)
            set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        endif()
    endforeach()
endfunction()

# qm_ui_module(<target> [DEPS ...] [PRIVATE_DEPS ...]): a Qt library of the user interface (src/Quillmark/UI/*,
# src/SettingsUI). Like qm_module, with Qt's meta-object compiler on and Qt Widgets linked.
function(qm_ui_module target)
    set(CMAKE_AUTOMOC ON)
    qm_module(${target} ${ARGN})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
        target_link_libraries(${target} INTERFACE Qt6::Widgets)
    else()
        set_target_properties(${target} PROPERTIES AUTOMOC ON)
        target_link_libraries(${target} PUBLIC Qt6::Widgets)
        qm_ui_precompile(${target} ${QM_UI_PCH_HEADERS})
    endif()
endfunction()

# qm_ui_test(<target> [DEPS ...]): a test program of the user interface. It runs under Qt's offscreen platform
# (the shared main in tests/Quillmark/UI/Support sets it up before QApplication exists) and saves its grab()
# pictures under <build>/screenshots.
function(qm_ui_test target)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(NOT sources)
        return()
    endif()
    add_executable(${target} ${sources})
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tools)
    target_link_libraries(${target} PRIVATE qm_settings ${ARG_DEPS} qm_ui_test_support Qt6::Widgets Qt6::Test
                          GTest::gtest GTest::gmock)
    target_compile_definitions(${target} PRIVATE
        QM_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
        QM_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        QM_BINARY_DIR="${PROJECT_BINARY_DIR}"
        QM_SCREENSHOT_DIR="${PROJECT_BINARY_DIR}/screenshots")
    qm_unity_without_glib(${target})
    if(NOT QM_UNITY_TESTS)
        qm_ui_precompile(${target} ${QM_UI_PCH_HEADERS} <QTest> <gtest/gtest.h>)
    endif()
    qm_test_batches(${target} qm_settings ${ARG_DEPS} qm_ui_test_support Qt6::Widgets Qt6::Test GTest::gtest
                    GTest::gmock)
    qm_add_gtests(${target} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# qm_ui_test_under_twm(<name> <target> <screen> <filter>): the tests of <target> that the gtest <filter> picks, run
# on the xcb platform under Xvfb with a <screen> screen (such as 1280x720) and twm framing the windows, as a desktop's
# window manager does; nothing without xvfb-run and twm.
function(qm_ui_test_under_twm name target screen filter)
    find_program(XVFB_RUN xvfb-run)
    find_program(TWM twm)
    if(NOT TARGET ${target} OR NOT XVFB_RUN OR NOT TWM)
        return()
    endif()
    add_test(NAME ${name}
             COMMAND ${XVFB_RUN} -a -s "-screen 0 ${screen}x24" bash
                     ${PROJECT_SOURCE_DIR}/tests/Quillmark/UI/Support/with-window-manager.sh env QT_QPA_PLATFORM=xcb
                     $<TARGET_FILE:${target}> --gtest_filter=${filter})
    set_tests_properties(${name} PROPERTIES TIMEOUT 300)
endfunction()
