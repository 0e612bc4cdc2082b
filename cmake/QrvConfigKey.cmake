# The key of the configuration record's cipher: a build setting shared by the uninstaller and the
# stamper, never a literal in the source. A release build passes its own value; scripts/buildenv
# passes the development one. Without a value a build directory gets a random key of its own,
# which only its own stamper can match: fine for development, useless for a release.
set(_QRV_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(QRV_CONFIG_KEY "" CACHE STRING
    "Key of the configuration record cipher: unsigned 64-bit, decimal or 0x-hexadecimal")

if(QRV_CONFIG_KEY STREQUAL "")
    string(RANDOM LENGTH 16 ALPHABET 0123456789abcdef _qrv_random_key)
    set(QRV_CONFIG_KEY "0x${_qrv_random_key}" CACHE STRING
        "Key of the configuration record cipher: unsigned 64-bit, decimal or 0x-hexadecimal" FORCE)
    message(WARNING "QRV_CONFIG_KEY is not set: this build directory uses a random development "
                    "key. Records stamped by another build will not decipher here. Pass "
                    "-DQRV_CONFIG_KEY=<key> (scripts/buildenv has the development value).")
endif()

if(QRV_CONFIG_KEY MATCHES "^0[xX][0-9a-fA-F]+$")
    string(LENGTH "${QRV_CONFIG_KEY}" _qrv_key_length)
    if(_qrv_key_length GREATER 18)
        message(FATAL_ERROR "QRV_CONFIG_KEY has more than 16 hexadecimal digits")
    endif()
    set(_qrv_key_literal "${QRV_CONFIG_KEY}")
elseif(QRV_CONFIG_KEY MATCHES "^[0-9]+$")
    string(REGEX REPLACE "^0+([0-9])" "\\1" _qrv_key_digits "${QRV_CONFIG_KEY}")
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
