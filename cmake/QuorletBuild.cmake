# Compiler settings, Qt and the output tree: shared by the whole project and by the plug-in
# when it is built on its own (src/CMakeLists.txt).

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTOUIC ON)
set(CMAKE_AUTORCC ON)

find_package(Qt6 6.4 REQUIRED COMPONENTS
    Core Network Concurrent Gui Widgets Xml LinguistTools)
find_package(LibArchive REQUIRED)
# XXH3 hashes the contents of installed files (cmake/FindxxHash.cmake).
find_package(xxHash REQUIRED)

option(QUORLET_PORTABLE_FILES "Walk and read examples through Qt on Linux too, as on every other platform" OFF)
option(QUORLET_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

set(QUORLET_SANITIZE_FLAGS -fsanitize=address,undefined)
if(QUORLET_SANITIZE)
    add_compile_options(${QUORLET_SANITIZE_FLAGS} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(${QUORLET_SANITIZE_FLAGS})
endif()

# Everything that a host program loads sits side by side in one tree:
#   bin/            programs
#   lib/            shared libraries of the host framework and the SDK
#   lib/plugins/    loadable plug-ins
#   share/translations   compiled catalogues (the host's "translations" resource)
set(QUORLET_OUTPUT_DIR ${CMAKE_BINARY_DIR}/out)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${QUORLET_OUTPUT_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${QUORLET_OUTPUT_DIR}/lib)
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/archive)
set(QUORLET_PLUGIN_OUTPUT_DIR ${QUORLET_OUTPUT_DIR}/lib/plugins)
set(QUORLET_RESOURCE_DIR ${QUORLET_OUTPUT_DIR}/share)
set(CMAKE_BUILD_RPATH ${QUORLET_OUTPUT_DIR}/lib)
