# The telemetry signing key: agreed with the telemetry service, 14 lower-case letters or digits.
# A release build passes its own value; without one, the development value of scripts/buildenv
# is used. The key reaches the code only through the generated reportsettings.h, and is never
# printed here.
set(QRV_REPORT_SIGN_KEY "" CACHE STRING
    "Telemetry signing key agreed with the telemetry service (14 lower-case letters or digits)")

set(_qrv_sign_key "${QRV_REPORT_SIGN_KEY}")
if(_qrv_sign_key STREQUAL "")
    file(STRINGS ${CMAKE_SOURCE_DIR}/scripts/buildenv _qrv_dev_line
         REGEX "-DQRV_REPORT_SIGN_KEY=")
    string(REGEX REPLACE ".*-DQRV_REPORT_SIGN_KEY=([^ \t\"')]*).*" "\\1" _qrv_sign_key
           "${_qrv_dev_line}")
    message(STATUS "QRV_REPORT_SIGN_KEY not given: using the development key of scripts/buildenv")
endif()

string(LENGTH "${_qrv_sign_key}" _qrv_sign_key_length)
if(NOT _qrv_sign_key_length EQUAL 14 OR NOT _qrv_sign_key MATCHES "^[a-z0-9]+$")
    message(FATAL_ERROR "QRV_REPORT_SIGN_KEY must be 14 lower-case letters or digits")
endif()
set(QRV_REPORT_SIGN_KEY_VALUE "${_qrv_sign_key}")
unset(_qrv_sign_key)
unset(_qrv_dev_line)
unset(_qrv_sign_key_length)
