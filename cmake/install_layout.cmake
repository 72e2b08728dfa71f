# Where the program's own files lie, in the build tree and under an install prefix. The platform
# library works out the same from its own folder at run time (platform/core/install_layout.cpp),
# from the relative paths given to it here, so that nothing built names a folder of this machine.
set(TX_PLUGIN_DIR ${CMAKE_BINARY_DIR}/plugins)
set(TX_OWN_SHARE_DIR ${CMAKE_BINARY_DIR}/share/tintrix)
set(TX_INSTALL_LIB_DIR lib/tintrix)
set(TX_INSTALL_PLUGIN_DIR lib/tintrix/plugins)
set(TX_INSTALL_SHARE_DIR share/tintrix)

file(RELATIVE_PATH built_plugins "${CMAKE_LIBRARY_OUTPUT_DIRECTORY}" "${TX_PLUGIN_DIR}")
file(RELATIVE_PATH built_share "${CMAKE_LIBRARY_OUTPUT_DIRECTORY}" "${TX_OWN_SHARE_DIR}")
file(RELATIVE_PATH installed_plugins "/prefix/${TX_INSTALL_LIB_DIR}" "/prefix/${TX_INSTALL_PLUGIN_DIR}")
file(RELATIVE_PATH installed_share "/prefix/${TX_INSTALL_LIB_DIR}" "/prefix/${TX_INSTALL_SHARE_DIR}")
set(TX_LAYOUT_DEFINITIONS TX_BUILT_PLUGINS="${built_plugins}" TX_BUILT_SHARE="${built_share}"
    TX_INSTALLED_PLUGINS="${installed_plugins}" TX_INSTALLED_SHARE="${installed_share}")

# The example chart, which bake measures its error on and the editor shows, beside the colour config.
configure_file(${PROJECT_SOURCE_DIR}/examples/chart.png ${TX_OWN_SHARE_DIR}/chart.png COPYONLY)
install(FILES ${TX_OWN_SHARE_DIR}/chart.png DESTINATION ${TX_INSTALL_SHARE_DIR})

# Installed copies carry no debugging information: it names the folders the build ran in.
install(CODE "set(CMAKE_INSTALL_DO_STRIP TRUE)")
