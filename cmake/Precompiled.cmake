# Precompiled Qt and standard headers. Most of a file's compile time here is the parsing of Qt's
# headers, again in every file; a precompiled header parses the ones most files use once per target.
# Only headers that a file of that target may include anyway go in: the core's precompiled header holds
# no GUI header, so the layer rule (the core never sees a widget) still holds for what it compiles.
#
# A precompiled header serves only files compiled with the same definitions (clang refuses any other;
# GCC warns, and warnings are errors), and QtTest defines each test folder's own paths. So the tests
# share one per folder and set of libraries, built by a small host target of their own; a test that
# adds definitions or options of its own has none.
#
# Off by default: a whole clean build with them took more, not less. GCC loads the 150–180 MB header
# into every file that uses it, which cost more than the parsing it saves, and the tests (half of the
# compile time) take none: each is compiled with a header of its own ahead of its source.
# -DKAVRI_PCH=ON turns them on.
option(KAVRI_PCH "Precompile the Qt headers most files include" OFF)
set(KAVRI_PCH_HOST_SOURCE ${CMAKE_CURRENT_LIST_DIR}/pch-host.cpp)

set(KAVRI_PCH_CORE_HEADERS
    <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QList> <QtCore/QHash>
    <QtCore/QSet> <QtCore/QVariant> <QtCore/QDateTime> <QtCore/QUrl> <QtCore/QFile> <QtCore/QDir>
    <QtCore/QFileInfo> <QtCore/QTimer> <QtCore/QPointer> <QtCore/QEvent> <QtCore/QThreadPool>
    <QtCore/QThread> <QtCore/QJsonDocument> <QtCore/QJsonObject> <QtCore/QJsonArray>
    <QtCore/QElapsedTimer> <QtCore/QRegularExpression> <QtCore/QCoreApplication>
    <algorithm> <functional> <memory> <optional> <vector>)
set(KAVRI_PCH_UI_HEADERS ${KAVRI_PCH_CORE_HEADERS}
    <QtGui/QPainter> <QtGui/QPainterPath> <QtGui/QKeyEvent> <QtGui/QTextDocument>
    <QtGui/QTextCursor> <QtGui/QTextBlock> <QtGui/QFontMetricsF> <QtGui/QImage>
    <QtWidgets/QApplication> <QtWidgets/QWidget> <QtWidgets/QLabel> <QtWidgets/QVBoxLayout>
    <QtWidgets/QHBoxLayout> <QtWidgets/QScrollBar> <QtWidgets/QScrollArea> <QtWidgets/QPlainTextEdit>
    <QtWidgets/QAbstractButton> <QtWidgets/QPushButton> <QtWidgets/QToolButton> <QtWidgets/QLineEdit>
    <QtWidgets/QMenu>)
set(KAVRI_PCH_TEST_HEADERS <QtTest/QTest> <QtTest/QSignalSpy> <QtCore/QTemporaryDir>)

# Precompiles `headers` for `target` alone.
function(kavri_precompile target)
    if(KAVRI_PCH)
        target_precompile_headers(${target} PRIVATE ${ARGN})
    endif()
endfunction()

# Lets the test `name`, linked with `libs`, share the precompiled headers of its folder's tests with the
# same libraries. Decided once every folder has been read: see kavri_apply_test_pch.
function(kavri_share_test_pch name libs)
    if(NOT KAVRI_PCH)
        return()
    endif()
    set(kind core)
    if(kavri_ui IN_LIST libs)
        set(kind ui)
    endif()
    string(SHA1 _key "${CMAKE_CURRENT_SOURCE_DIR};${libs}")
    string(SUBSTRING ${_key} 0 10 _key)
    set(host kavri_test_pch_${_key})
    if(NOT TARGET ${host})
        add_library(${host} OBJECT ${KAVRI_PCH_HOST_SOURCE})
        set_target_properties(${host} PROPERTIES AUTOMOC OFF EXCLUDE_FROM_ALL ON)
        target_link_libraries(${host} PRIVATE Qt6::Test kavri_test_support ${libs})
        if(kind STREQUAL ui)
            target_precompile_headers(${host} PRIVATE ${KAVRI_PCH_UI_HEADERS} ${KAVRI_PCH_TEST_HEADERS})
        else()
            target_precompile_headers(${host} PRIVATE ${KAVRI_PCH_CORE_HEADERS} ${KAVRI_PCH_TEST_HEADERS})
        endif()
    endif()
    set_property(GLOBAL APPEND PROPERTY KAVRI_PCH_TESTS "${name}=${host}")
endfunction()

# Called at the end of the configuration: each test compiled like its host takes the host's
# precompiled header, where at least `kavri_pch_min_share` tests share it (fewer would not win back the
# header's own compile). A test with definitions or options of its own has none.
set(kavri_pch_min_share 4)
function(kavri_apply_test_pch)
    get_property(_tests GLOBAL PROPERTY KAVRI_PCH_TESTS)
    foreach(_pair IN LISTS _tests)
        string(REPLACE "=" ";" _pair "${_pair}")
        list(GET _pair 0 _test)
        list(GET _pair 1 _host)
        get_target_property(_defs ${_test} COMPILE_DEFINITIONS)
        get_target_property(_opts ${_test} COMPILE_OPTIONS)
        get_target_property(_host_opts ${_host} COMPILE_OPTIONS)
        if(NOT _defs AND "${_opts}" STREQUAL "${_host_opts}")
            list(APPEND _users_${_host} ${_test})
            list(APPEND _hosts ${_host})
        endif()
    endforeach()
    if(_hosts)
        list(REMOVE_DUPLICATES _hosts)
    endif()
    foreach(_host IN LISTS _hosts)
        list(LENGTH _users_${_host} _count)
        if(_count LESS kavri_pch_min_share)
            continue()
        endif()
        foreach(_test IN LISTS _users_${_host})
            set_target_properties(${_test} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM ${_host})
            add_dependencies(${_test} ${_host})
        endforeach()
    endforeach()
endfunction()
