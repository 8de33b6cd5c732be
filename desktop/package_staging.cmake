# Run by CPack on the staged files before it packs them: dpkg keeps the list
# of what the package installed, so the manifest `make uninstall` reads stays
# out of it.
if(NOT IS_DIRECTORY "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
    message(FATAL_ERROR "No staging folder to pack: \"${CPACK_TEMPORARY_INSTALL_DIRECTORY}\"")
endif()
file(GLOB_RECURSE manifests "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/lib/gravemoor/install-manifest.txt")
if(NOT manifests)
    message(FATAL_ERROR "The staged install holds no lib/gravemoor/install-manifest.txt")
endif()
file(REMOVE ${manifests})
