# The caches desktops read instead of scanning the data folders: which
# program opens which file type, the file type database itself, and the
# icon theme's index. Shared by the install steps and `make uninstall`.

cmake_policy(VERSION 3.22)

# Folders under PREFIX, each with the tool that indexes it.
set(GRAVE_CACHE_AREAS share/applications share/mime share/icons/hicolor)

function(_grave_cache_tool area out)
    if(area STREQUAL "share/applications")
        set(name update-desktop-database)
    elseif(area STREQUAL "share/mime")
        set(name update-mime-database)
    else()
        set(name gtk-update-icon-cache)
    endif()
    find_program(tool_${name} ${name})
    set(${out} "${tool_${name}}" PARENT_SCOPE)
endfunction()

# Whether `area` under `root` still holds something a cache would describe.
function(grave_cache_area_has_content root area out)
    if(area STREQUAL "share/applications")
        file(GLOB_RECURSE found "${root}/${area}/*.desktop")
    elseif(area STREQUAL "share/mime")
        file(GLOB found "${root}/${area}/packages/*.xml")
    else()
        file(GLOB_RECURSE found "${root}/${area}/*.png" "${root}/${area}/*.svg"
            "${root}/${area}/*.xpm")
    endif()
    if(found)
        set(${out} TRUE PARENT_SCOPE)
    else()
        set(${out} FALSE PARENT_SCOPE)
    endif()
endfunction()

# The files under `root` that the tool of `area` writes, relative to root.
function(grave_cache_files root area out)
    if(area STREQUAL "share/applications")
        set(candidates "${root}/${area}/mimeinfo.cache")
    elseif(area STREQUAL "share/icons/hicolor")
        set(candidates "${root}/${area}/icon-theme.cache")
    else()
        file(GLOB_RECURSE candidates "${root}/${area}/*")
    endif()
    set(files "")
    foreach(path IN LISTS candidates)
        if(EXISTS "${path}" AND NOT IS_DIRECTORY "${path}")
            file(RELATIVE_PATH relative "${root}" "${path}")
            if(NOT relative MATCHES "^share/mime/packages/")
                list(APPEND files "${relative}")
            endif()
        endif()
    endforeach()
    set(${out} "${files}" PARENT_SCOPE)
endfunction()

# Runs the tool of `area` when it is installed; a missing tool or one that
# fails leaves the caches as they were and is only reported.
function(grave_refresh_cache root area)
    _grave_cache_tool(${area} tool)
    if(NOT tool OR NOT IS_DIRECTORY "${root}/${area}")
        return()
    endif()
    if(area STREQUAL "share/icons/hicolor")
        set(args -q -t -f)
    elseif(area STREQUAL "share/applications")
        set(args -q)
    else()
        set(args "")
    endif()
    execute_process(COMMAND "${tool}" ${args} "${root}/${area}"
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(WARNING "${tool} ${root}/${area} failed (${result}):\n${output}")
    endif()
endfunction()
