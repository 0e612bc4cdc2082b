# The key of the configuration record's cipher: a build setting shared by the uninstaller and the
# stamper, never a literal in the source. A release build passes its own value; scripts/buildenv
# passes the development one, which is also used when none is given.
set(_QRV_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(QRV_CONFIG_KEY "" CACHE STRING
    "Key of the configuration record cipher: unsigned 64-bit, decimal or 0x-hexadecimal")

qrv_setting_or_dev_value(QRV_CONFIG_KEY _qrv_key)

if(_qrv_key MATCHES "^0[xX][0-9a-fA-F]+$")
    string(LENGTH "${_qrv_key}" _qrv_key_length)
    if(_qrv_key_length GREATER 18)
        message(FATAL_ERROR "QRV_CONFIG_KEY has more than 16 hexadecimal digits")
    endif()
    set(_qrv_key_literal "${_qrv_key}")
elseif(_qrv_key MATCHES "^[0-9]+$")
    string(REGEX REPLACE "^0+([0-9])" "\\1" _qrv_key_digits "${_qrv_key}")
    string(LENGTH "${_qrv_key_digits}" _qrv_key_length)
    if(_qrv_key_length GREATER 20 OR (_qrv_key_length EQUAL 20
                                      AND _qrv_key_digits STRGREATER "18446744073709551615"))
        message(FATAL_ERROR "QRV_CONFIG_KEY is larger than an unsigned 64-bit value")
    endif()
    # Without its leading zeros, so that C++ does not read it as octal.
    set(_qrv_key_literal "${_qrv_key_digits}")
else()
    message(FATAL_ERROR "QRV_CONFIG_KEY must be an unsigned 64-bit value, decimal or "
                        "0x-hexadecimal")
endif()

# Writes configkey.h into `dir`: the key as the constant qrvConfigKey.
function(qrv_write_config_key_header dir)
    set(QRV_CONFIG_KEY_LITERAL "${_qrv_key_literal}")
    configure_file(${_QRV_CMAKE_DIR}/configkey.h.in ${dir}/configkey.h @ONLY)
endfunction()
