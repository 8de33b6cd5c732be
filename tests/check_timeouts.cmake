# Fails unless every test of the build in BUILD_DIR has a timeout of at most
# MAX_SECONDS, so that a test that hangs cannot hold CI up.
execute_process(
    COMMAND ${CMAKE_CTEST_COMMAND} --show-only=json-v1
    WORKING_DIRECTORY ${BUILD_DIR}
    OUTPUT_VARIABLE json
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "ctest --show-only failed: ${result}")
endif()
string(JSON count LENGTH "${json}" tests)
if(count LESS 2)
    message(FATAL_ERROR "only ${count} tests listed")
endif()
# Every test has its properties listed once, so a timeout for each is as many
# TIMEOUT entries of at most MAX_SECONDS as there are tests. Matching them in
# one pass keeps this check fast however many tests there are; the slow walk
# through every test only runs to name the first one that lacks a timeout.
string(REGEX MATCHALL "\"name\" *: *\"TIMEOUT\",[ \t\r\n]*\"value\" *: *[0-9.]+" entries
       "${json}")
set(bounded 0)
foreach(entry IN LISTS entries)
    string(REGEX REPLACE ".*: *([0-9.]+)$" "\\1" seconds "${entry}")
    if(NOT seconds GREATER MAX_SECONDS)
        math(EXPR bounded "${bounded} + 1")
    endif()
endforeach()
if(bounded EQUAL count)
    message(STATUS "${count} tests, each with a timeout")
    return()
endif()

math(EXPR last "${count} - 1")
set(missing "")
foreach(i RANGE ${last})
    string(JSON name GET "${json}" tests ${i} name)
    set(timeout "")
    string(JSON properties ERROR_VARIABLE noProperties GET "${json}" tests ${i} properties)
    if(NOT noProperties)
        string(JSON propertyCount LENGTH "${properties}")
        if(propertyCount GREATER 0)
            math(EXPR lastProperty "${propertyCount} - 1")
            foreach(j RANGE ${lastProperty})
                string(JSON propertyName GET "${properties}" ${j} name)
                if(propertyName STREQUAL "TIMEOUT")
                    string(JSON timeout GET "${properties}" ${j} value)
                endif()
            endforeach()
        endif()
    endif()
    if(timeout STREQUAL "" OR timeout GREATER MAX_SECONDS)
        list(APPEND missing "${name} (${timeout})")
    endif()
endforeach()
if(missing)
    list(LENGTH missing missingCount)
    list(GET missing 0 first)
    message(FATAL_ERROR "${missingCount} of ${count} tests without a timeout of at most "
                        "${MAX_SECONDS} s, the first: ${first}")
endif()
message(STATUS "${count} tests, each with a timeout")
