<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>MainWindow</name>
    <message>
        <source>title_uninstaller_program_%1</source>
        <translation>%1 Uninstall Program</translation>
    </message>
    <message>
        <source>title_tip</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>message_game_exe_is_running_continue_uninstall_will_close</source>
        <translation>The game is currently running. Do not uninstall now.</translation>
    </message>
    <message>
        <source>message_uninstall_check_game_multiples_tip</source>
        <translation>The game is currently running. Please do not uninstall the game.
Once you have confirmed that the game is not presently running, try restarting your computer and starting the process once more.</translation>
    </message>
    <message>
        <source>message_client_is_running_continue_uninstall_will_close_client</source>
        <translation>Continue with the uninstallation will close the currently running launcher.</translation>
    </message>
    <message>
        <source>label_uninstall_confirm</source>
        <translation>Are you sure you want to uninstall?</translation>
    </message>
    <message>
        <source>message_uninstall_confirm</source>
        <translation>Are you sure you want to uninstall %1?</translation>
    </message>
    <message>
        <source>button_cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>button_uninstall</source>
        <translation>Uninstall</translation>
    </message>
</context>
<context>
    <name>UnInstallerAppManager</name>
    <message>
        <source>title_tip</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>message_uninstaller_is_running</source>
        <translation>The uninstaller is already running</translation>
    </message>
</context>
<context>
    <name>UnInstallMessageBox</name>
    <message>
        <source>title_tip</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>label_uninstall_confirm</source>
        <translation>Are you sure you want to uninstall?</translation>
    </message>
    <message>
        <source>message_uninstall_confirm</source>
        <translation>Are you sure you want to uninstall %1?</translation>
    </message>
    <message>
        <source>button_cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>button_confirm</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>UnInstallPage</name>
    <message>
        <source>label_uninstall_title</source>
        <translation>Are you sure you want to uninstall the launcher?</translation>
    </message>
    <message>
        <source>label_uninstall</source>
        <translation>If you keep it, you'll be able to continue managing your games and keep getting all the latest game-related info.</translation>
    </message>
    <message>
        <source>checkbox_remove_game_res</source>
        <translation>Also Delete Game Resources</translation>
    </message>
    <message>
        <source>checkbox_remove_user_data</source>
        <translation>Clear User Data</translation>
    </message>
    <message>
        <source>button_cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>button_confirm</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>UnInstallingPage</name>
    <message>
        <source>label_uninstalling</source>
        <translation>Uninstalling</translation>
    </message>
</context>
<context>
    <name>UnInstallOverPage</name>
    <message>
        <source>message_uninstall_finished_tip</source>
        <translation>Uninstallation complete. We look forward to our next meeting!</translation>
    </message>
    <message>
        <source>button_uninstall_finished</source>
        <translation>Confirm</translation>
    </message>
</context>
</TS>
