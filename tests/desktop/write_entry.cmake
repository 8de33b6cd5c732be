# cmake -DTEMPLATE=IN -DOUT=FILE -DPROGRAM=PATH -P write_entry.cmake
# Writes one desktop entry as `make install` does, for the tests.
include("${CMAKE_CURRENT_LIST_DIR}/../../desktop/desktop_entry.cmake")
grave_write_desktop_entry("${TEMPLATE}" "${OUT}" "${PROGRAM}")
