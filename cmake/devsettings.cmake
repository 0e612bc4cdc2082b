# Build settings that a release passes itself and that development takes from scripts/buildenv,
# so that a plain configure of a fresh checkout works and every tool of a build directory agrees
# with its uninstaller.

# qrv_setting_or_dev_value(<VAR> <output variable>): the cache variable's value, or its
# development value from scripts/buildenv when it was not given. Values are never printed.
function(qrv_setting_or_dev_value var out)
    set(value "${${var}}")
    if(value STREQUAL "")
        file(STRINGS ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../scripts/buildenv line REGEX "-D${var}=")
        string(REGEX REPLACE ".*-D${var}=([^ \t\"')]*).*" "\\1" value "${line}")
        message(STATUS "${var} not given: using the development value of scripts/buildenv")
    endif()
    set(${out} "${value}" PARENT_SCOPE)
endfunction()
