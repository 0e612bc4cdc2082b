# The telemetry signing key: agreed with the telemetry service, 14 lower-case letters or digits.
# A release build passes its own value; without one, the development value of scripts/buildenv
# is used. The key reaches the code only through the generated reportsettings.h, and is never
# printed here.
set(QRV_REPORT_SIGN_KEY "" CACHE STRING
    "Telemetry signing key agreed with the telemetry service (14 lower-case letters or digits)")

qrv_setting_or_dev_value(QRV_REPORT_SIGN_KEY _qrv_sign_key)

string(LENGTH "${_qrv_sign_key}" _qrv_sign_key_length)
if(NOT _qrv_sign_key_length EQUAL 14 OR NOT _qrv_sign_key MATCHES "^[a-z0-9]+$")
    message(FATAL_ERROR "QRV_REPORT_SIGN_KEY must be 14 lower-case letters or digits")
endif()
set(QRV_REPORT_SIGN_KEY_VALUE "${_qrv_sign_key}")
unset(_qrv_sign_key)
unset(_qrv_sign_key_length)
