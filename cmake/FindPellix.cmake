# Finds the Pellix SDK support library of the target platform's SDK: the header <pellix/sdk.h>
# below an include folder and the library libPellix below a lib folder of CMAKE_PREFIX_PATH,
# Pellix_ROOT or the system's folders.
#
# Defines the imported target Pellix::Pellix, Pellix_FOUND, Pellix_INCLUDE_DIR and
# Pellix_LIBRARY. The SDK's header includes Qt's: Qt6::Core must be found before.

find_path(Pellix_INCLUDE_DIR NAMES pellix/sdk.h)
find_library(Pellix_LIBRARY NAMES Pellix)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Pellix REQUIRED_VARS Pellix_LIBRARY Pellix_INCLUDE_DIR)

if(Pellix_FOUND AND NOT TARGET Pellix::Pellix)
    add_library(Pellix::Pellix UNKNOWN IMPORTED)
    set_target_properties(Pellix::Pellix PROPERTIES
        IMPORTED_LOCATION "${Pellix_LIBRARY}"
        INTERFACE_INCLUDE_DIRECTORIES "${Pellix_INCLUDE_DIR}"
        INTERFACE_LINK_LIBRARIES Qt6::Core)
endif()

mark_as_advanced(Pellix_INCLUDE_DIR Pellix_LIBRARY)
