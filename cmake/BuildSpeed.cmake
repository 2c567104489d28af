# How the build is kept fast: a faster linker, headers compiled once per build directory, and
# test code left unoptimised and uninstrumented.

# mold links the test programs in a fraction of the time of the default linker.
find_program(KINDREL_MOLD_LINKER mold)
if(KINDREL_MOLD_LINKER)
    add_link_options(-fuse-ld=mold)
endif()

# A unity build (CMAKE_UNITY_BUILD, as scripts/test configures it) compiles a target's units in
# batches, so each unit's anonymous namespace sits in an included file; GCC then warns about every
# coroutine frame that holds such a type, which says nothing about the code.
if(CMAKE_UNITY_BUILD)
    add_compile_options($<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endif()

# Headers that most units include. Each list is compiled once per build directory and reused by
# every unit of the targets that share the owner's flags.
set(KINDREL_PRODUCT_PRECOMPILED_HEADERS
    <algorithm> <array> <chrono> <functional> <memory> <optional> <utility> <variant>
    <nlohmann/json.hpp> <qcoro/qcorotask.h>
    <QByteArray> <QHBoxLayout> <QLabel> <QList> <QObject> <QPainter> <QPointer> <QPushButton>
    <QString> <QStringList> <QTimer> <QVBoxLayout> <QWidget>)
set(KINDREL_TEST_PRECOMPILED_HEADERS ${KINDREL_PRODUCT_PRECOMPILED_HEADERS}
    <QApplication> <QDir> <QFile> <QJsonDocument> <QJsonObject> <QProcess> <QSignalSpy>
    <QTemporaryDir> <QTest>)

# Marks a target as test code (tests, their support, the simulators). It is left unoptimised in
# every configuration, because nothing measures its speed and the optimiser only slows the build,
# and uninstrumented by the sanitizers, which are there to check the product: the product's own
# units stay instrumented, and the app the end-to-end tests run is built from those alone.
# With `precompiled_from`, its units reuse that target's precompiled headers.
function(kindrel_test_code target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "PRECOMPILED_FROM" "")
    target_compile_options(${target} PRIVATE -O0 $<$<BOOL:${KINDREL_SANITIZE}>:-fno-sanitize=all>)
    if(arg_PRECOMPILED_FROM)
        target_precompile_headers(${target} REUSE_FROM ${arg_PRECOMPILED_FROM})
    endif()
endfunction()
