# Declaring a plug-in: add_qtc_plugin, with the defines and the visibility that every plug-in of
# the framework is built with. Part of the SDK package and included by the stand-in's own build.

include_guard(GLOBAL)

include(${CMAKE_CURRENT_LIST_DIR}/QtCreatorIDEBranding.cmake)

# Where plug-ins go, below the output tree (the build folder's "out", laid out like an installed IDE).
set(IDE_PLUGIN_PATH "lib/plugins")

list(APPEND DEFAULT_DEFINES
    QT_CREATOR
    QT_NO_JAVA_STYLE_ITERATORS
    QT_NO_CAST_TO_ASCII QT_RESTRICTED_CAST_FROM_ASCII
    QT_DISABLE_DEPRECATED_BEFORE=0x050900
    QT_USE_QSTRINGBUILDER
)
list(REMOVE_DUPLICATES DEFAULT_DEFINES)

# The plug-ins that the given ones depend on, themselves included, each once.
function(qtc_find_dependent_plugins result)
    set(found)
    set(pending ${ARGN})
    while(pending)
        list(POP_FRONT pending plugin)
        if(plugin IN_LIST found)
            continue()
        endif()
        list(APPEND found ${plugin})
        if(TARGET ${plugin})
            get_target_property(more ${plugin} _arg_DEPENDS)
            if(more)
                list(APPEND pending ${more})
            endif()
        endif()
    endwhile()
    set(${result} ${found} PARENT_SCOPE)
endfunction()

# add_qtc_plugin(<target>
#     [VERSION <version>] [COMPAT_VERSION <version>] [PLUGIN_NAME <name>]
#     [DEPENDS <libraries>...] [PUBLIC_DEPENDS <libraries>...]
#     [PLUGIN_DEPENDS <plug-in targets>...] [PLUGIN_RECOMMENDS <plug-in targets>...]
#     [PLUGIN_TEST_DEPENDS <plug-in targets>...] [PLUGIN_MANUAL_DEPENDS <id> <version> <type>...]
#     [DEFINES <defines>...] [PUBLIC_DEFINES <defines>...]
#     [INCLUDES <folders>...] [PUBLIC_INCLUDES <folders>...]
#     [SOURCES <files>...] [PROPERTIES <property> <value>...])
#
# The plug-in's metadata is <name>.json.in beside the CMakeLists.txt, configured into <name>.json
# in the binary folder, where Q_PLUGIN_METADATA(... FILE "<name>.json") finds it. It may use
# ${IDE_VERSION}, ${IDE_VERSION_COMPAT} and ${IDE_PLUGIN_DEPENDENCIES}, the "Dependencies" member
# made of PLUGIN_DEPENDS (linked too), PLUGIN_RECOMMENDS, PLUGIN_TEST_DEPENDS and the triples of
# PLUGIN_MANUAL_DEPENDS (not linked).
function(add_qtc_plugin target_name)
    cmake_parse_arguments(_arg
        ""
        "VERSION;COMPAT_VERSION;PLUGIN_NAME"
        "DEPENDS;PUBLIC_DEPENDS;PLUGIN_DEPENDS;PLUGIN_RECOMMENDS;PLUGIN_TEST_DEPENDS;PLUGIN_MANUAL_DEPENDS;DEFINES;PUBLIC_DEFINES;INCLUDES;PUBLIC_INCLUDES;SOURCES;PROPERTIES"
        ${ARGN})
    if(_arg_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "add_qtc_plugin had unparsed arguments: ${_arg_UNPARSED_ARGUMENTS}")
    endif()

    set(name ${target_name})
    if(_arg_PLUGIN_NAME)
        set(name ${_arg_PLUGIN_NAME})
    endif()
    if(NOT _arg_VERSION)
        set(_arg_VERSION ${IDE_VERSION})
    endif()
    if(NOT _arg_COMPAT_VERSION)
        set(_arg_COMPAT_VERSION ${_arg_VERSION})
    endif()

    qtc_find_dependent_plugins(dependent_plugins ${_arg_PLUGIN_DEPENDS})

    set(entries)
    foreach(kind IN ITEMS dependent_plugins _arg_PLUGIN_RECOMMENDS _arg_PLUGIN_TEST_DEPENDS)
        set(type "")
        if(kind STREQUAL "_arg_PLUGIN_RECOMMENDS")
            set(type ", \"Type\" : \"optional\"")
        elseif(kind STREQUAL "_arg_PLUGIN_TEST_DEPENDS")
            set(type ", \"Type\" : \"test\"")
        endif()
        foreach(plugin IN LISTS ${kind})
            if(plugin MATCHES "^QtCreator::")
                set(version ${IDE_VERSION})
                string(REPLACE "QtCreator::" "" plugin ${plugin})
            else()
                get_target_property(version ${plugin} _arg_VERSION)
            endif()
            string(TOLOWER ${plugin} id)
            list(APPEND entries "        { \"Id\" : \"${id}\", \"Version\" : \"${version}\"${type} }")
        endforeach()
    endforeach()
    list(LENGTH _arg_PLUGIN_MANUAL_DEPENDS manual_length)
    math(EXPR manual_rest "${manual_length} % 3")
    if(NOT manual_rest EQUAL 0)
        message(FATAL_ERROR "add_qtc_plugin: PLUGIN_MANUAL_DEPENDS takes triples of id, version and type")
    endif()
    while(_arg_PLUGIN_MANUAL_DEPENDS)
        list(POP_FRONT _arg_PLUGIN_MANUAL_DEPENDS id version type)
        list(APPEND entries "        { \"Id\" : \"${id}\", \"Version\" : \"${version}\", \"Type\" : \"${type}\" }")
    endwhile()
    list(JOIN entries ",\n" entries)
    set(IDE_PLUGIN_DEPENDENCIES "\"Dependencies\" : [\n${entries}\n    ]")

    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${name}.json.in)
        message(FATAL_ERROR "add_qtc_plugin: the plug-in's metadata ${name}.json.in is missing")
    endif()
    configure_file(${CMAKE_CURRENT_SOURCE_DIR}/${name}.json.in ${CMAKE_CURRENT_BINARY_DIR}/${name}.json)

    add_library(${target_name} SHARED ${_arg_SOURCES})
    add_library(QtCreator::${target_name} ALIAS ${target_name})
    string(TOUPPER "${name}_LIBRARY" export_symbol)
    target_compile_definitions(${target_name}
        PRIVATE ${export_symbol} ${DEFAULT_DEFINES} ${_arg_DEFINES}
        PUBLIC ${_arg_PUBLIC_DEFINES})
    target_include_directories(${target_name}
        PRIVATE ${CMAKE_CURRENT_BINARY_DIR} ${CMAKE_CURRENT_SOURCE_DIR} ${_arg_INCLUDES}
        PUBLIC ${_arg_PUBLIC_INCLUDES})
    target_link_libraries(${target_name}
        PRIVATE ${_arg_DEPENDS} ${dependent_plugins} ${IMPLICIT_DEPENDS}
        PUBLIC ${_arg_PUBLIC_DEPENDS})
    set_target_properties(${target_name} PROPERTIES
        CXX_EXTENSIONS OFF
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON
        _arg_DEPENDS "${_arg_PLUGIN_DEPENDS}"
        _arg_VERSION "${_arg_VERSION}"
        OUTPUT_NAME "${name}"
        LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/out/${IDE_PLUGIN_PATH}"
        INSTALL_RPATH "\$ORIGIN/.."
        ${_arg_PROPERTIES})
endfunction()
