# Steps of `make install` beyond copying files, run by the install script in
# this order: grave_install_begin, then the copies, grave_install_font among
# them, then grave_install_end.
#
# The install keeps a manifest, lib/gravemoor/install-manifest.txt, for
# `make uninstall`: one line per thing this install made, relative to PREFIX,
#   file<TAB>PATH<TAB>SHA256   a file copied; removed only while unchanged
#   link<TAB>PATH              a link in bin/
#   cache<TAB>PATH             written by a cache tool where none was before
#   dir<TAB>PATH               a folder that was not there before
# Installing again adds to it, so a font kept from an earlier install stays
# listed. text.txt and whatever else Glyphane writes beside itself are the
# user's and are never listed.

cmake_policy(VERSION 3.22)  # functions here keep these policies wherever they run
include("${CMAKE_CURRENT_LIST_DIR}/desktop_caches.cmake")

set(GRAVE_MANIFEST_NAME install-manifest.txt)

# Every folder under root that an install could create, for the snapshot.
function(_grave_candidate_dirs root out)
    set(paths "${root}")
    foreach(relative bin lib ${GRAVE_APP_DIR} share share/applications share/icons
            share/icons/hicolor share/mime share/man share/man/man1 share/metainfo share/doc
            share/doc/gravemoor-tools)
        list(APPEND paths "${root}/${relative}")
    endforeach()
    file(GLOB_RECURSE below LIST_DIRECTORIES true "${root}/${GRAVE_APP_DIR}/*"
        "${root}/share/icons/hicolor/*" "${root}/share/mime/*")
    set(dirs "")
    foreach(path IN LISTS paths below)
        if(IS_DIRECTORY "${path}")
            list(APPEND dirs "${path}")
        endif()
    endforeach()
    set(${out} "${dirs}" PARENT_SCOPE)
endfunction()

macro(grave_install_begin)
    get_filename_component(GRAVE_PREFIX "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
    set(GRAVE_ROOT "$ENV{DESTDIR}${GRAVE_PREFIX}")
    # The manifest and the steps keep paths in CMake lists.
    if(GRAVE_ROOT MATCHES "[;\n]")
        message(FATAL_ERROR "Cannot install into \"${GRAVE_ROOT}\": "
                            "the path holds a ; or a line break")
    endif()
    # A program of the same name in bin/ that is not a link is someone
    # else's: stop before anything is copied.
    foreach(program Glyphane Framewick gravetool)
        set(link "${GRAVE_ROOT}/bin/${program}")
        if(EXISTS "${link}" AND NOT IS_SYMLINK "${link}")
            message(FATAL_ERROR "${link} is there already and is not a link; "
                                "move it away to install here")
        endif()
    endforeach()
    _grave_candidate_dirs("${GRAVE_ROOT}" GRAVE_DIRS_BEFORE)
    set(GRAVE_CACHES_BEFORE "")
    foreach(area IN LISTS GRAVE_CACHE_AREAS)
        grave_cache_files("${GRAVE_ROOT}" ${area} files)
        list(APPEND GRAVE_CACHES_BEFORE ${files})
    endforeach()
endmacro()

# Glyphane's font, unless a font folder is there already: that may be a
# translator's own work, and is left exactly as it is.
function(grave_install_font source)
    set(folder "${GRAVE_ROOT}/${GRAVE_APP_DIR}/font")
    if(EXISTS "${folder}" OR IS_SYMLINK "${folder}")
        message(STATUS "Keeping the font already in ${folder}")
        return()
    endif()
    if(NOT EXISTS "${source}/font.txt")
        message(FATAL_ERROR "No font to install: ${source}/font.txt is missing")
    endif()
    file(INSTALL DESTINATION "${GRAVE_PREFIX}/${GRAVE_APP_DIR}" TYPE DIRECTORY
        FILES "${source}")
    # file(INSTALL) adds to the list in this function's scope only.
    set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()

# The lines of the manifest at `path`, as a list; none when there is none.
function(_grave_read_manifest path out_entries)
    set(entries "")
    if(EXISTS "${path}")
        file(STRINGS "${path}" lines ENCODING UTF-8)
        foreach(line IN LISTS lines)
            list(APPEND entries "${line}")
        endforeach()
    endif()
    set(${out_entries} "${entries}" PARENT_SCOPE)
endfunction()

function(grave_install_end)
    set(root "${GRAVE_ROOT}")
    foreach(program IN LISTS ARGN)
        file(MAKE_DIRECTORY "${root}/bin")
        file(CREATE_LINK "../${GRAVE_APP_DIR}/${program}" "${root}/bin/${program}" SYMBOLIC)
        message(STATUS "Linking: ${root}/bin/${program}")
    endforeach()
    # Packagers installing into DESTDIR run the tools on the target system.
    if("$ENV{DESTDIR}" STREQUAL "")
        foreach(area IN LISTS GRAVE_CACHE_AREAS)
            grave_refresh_cache("${root}" ${area})
        endforeach()
    endif()

    # What this install made, relative to root.
    set(made "")
    foreach(path IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
        if(path MATCHES "^/" AND NOT "$ENV{DESTDIR}" STREQUAL "")
            string(FIND "${path}" "$ENV{DESTDIR}" at)
            if(at EQUAL 0)
                string(LENGTH "$ENV{DESTDIR}" length)
                string(SUBSTRING "${path}" ${length} -1 path)
            endif()
        endif()
        file(RELATIVE_PATH relative "${GRAVE_PREFIX}" "${path}")
        file(SHA256 "${root}/${relative}" sum)
        list(APPEND made "file\t${relative}\t${sum}")
    endforeach()
    foreach(program IN LISTS ARGN)
        list(APPEND made "link\tbin/${program}")
    endforeach()
    foreach(area IN LISTS GRAVE_CACHE_AREAS)
        grave_cache_files("${root}" ${area} files)
        foreach(relative IN LISTS files)
            if(NOT relative IN_LIST GRAVE_CACHES_BEFORE)
                list(APPEND made "cache\t${relative}")
            endif()
        endforeach()
    endforeach()
    _grave_candidate_dirs("${root}" dirs_after)
    foreach(path IN LISTS dirs_after)
        if(IS_DIRECTORY "${path}" AND NOT path IN_LIST GRAVE_DIRS_BEFORE)
            file(RELATIVE_PATH relative "${root}" "${path}")
            if(relative STREQUAL "")
                set(relative ".")
            endif()
            list(APPEND made "dir\t${relative}")
        endif()
    endforeach()

    # Entries of earlier installs stay while their file is there and this
    # install did not list the same path again.
    set(manifest "${root}/${GRAVE_APP_DIR}/${GRAVE_MANIFEST_NAME}")
    _grave_read_manifest("${manifest}" earlier)
    set(paths "")
    foreach(entry IN LISTS made)
        string(REPLACE "\t" ";" fields "${entry}")
        list(GET fields 1 relative)
        list(APPEND paths "${relative}")
    endforeach()
    set(kept "")
    foreach(entry IN LISTS earlier)
        string(REPLACE "\t" ";" fields "${entry}")
        list(GET fields 0 kind)
        list(GET fields 1 relative)
        if(NOT relative IN_LIST paths AND (EXISTS "${root}/${relative}"
                                           OR IS_SYMLINK "${root}/${relative}"))
            list(APPEND kept "${entry}")
        endif()
    endforeach()
    list(APPEND kept ${made})
    list(SORT kept)
    list(JOIN kept "\n" text)
    file(WRITE "${manifest}.new" "${text}\n")
    file(RENAME "${manifest}.new" "${manifest}")
endfunction()
