; The module's per-user installer for Windows, built on Linux by makensis
; (packaging/windows/CMakeLists.txt passes the defines below).
;
;   VERSION     the programs' version ("1.0"), VERSION4 the same in four parts
;   OUTFILE     the installer to write
;   PROGRAMS    the generated include that names the shipped programs
;   HOST_CLSID  the host's automation class, "{...}"
;   ICON        the installer's icon (optional)
;
; Per user, never asking for an administrator: the module writes its plt and kml
; folders beside itself, so it lives in the user's own programs folder, and
; everything else the install writes is the user's too (HKCU, the user's Start
; menu, a task of the user's).

Unicode true
; Debian's Wine is 64-bit only, and so is the module.
Target amd64-unicode
RequestExecutionLevel user
ManifestSupportedOS all
ManifestDPIAware true
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WordFunc.nsh
!include Sections.nsh
!include "${PROGRAMS}"

!define PRODUCT "Трассант"
!define APPNAME "Трассант: Модуль выгрузки треков"
!define PUBLISHER "Трассант"
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\trassant-export"
!define MENU_FOLDER "$SMPROGRAMS\${PRODUCT}"
!define UNINSTALLER "uninstall.exe"
!define TASK_XML "nightly-task.xml"
!define MODULE_EXE "trassant-export.exe"
!define HOST_EXE "trassant-host.exe"
!define HOST_COM "trassant-host.com"
; The nightly export's default options (the Linux nightly export's), and the
; folder it writes into, inside the user's profile. missed-days: every day
; since the last one exported, so a night with the computer off or the user
; logged off loses nothing (the scheduler catches a missed start up once).
!define NIGHTLY_DEFAULT_ARGS "--all --period missed-days --format kml --trips"
!define NIGHTLY_FOLDER_NAME "Треки"
; Where the command keeps its run log (the user's local application data).
!define NIGHTLY_LOG "$LOCALAPPDATA\Trassant\trassant-export\nightly-log.txt"
!define NIGHTLY_TRACKS_LNK "Ночные треки.lnk"
!define NIGHTLY_LOG_LNK "Журнал ночной выгрузки.lnk"

Name "${APPNAME}"
BrandingText "${APPNAME} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
; An install again goes where the last one went, unless /D names a folder.
InstallDirRegKey HKCU "${UNINST_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"
VIAddVersionKey /LANG=1049 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1049 "FileDescription" "Установка: ${APPNAME}"
VIAddVersionKey /LANG=1049 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1049 "LegalCopyright" "© Трассант, 2010. Все права защищены."

Var ComponentsNote   ; the components page's text, with why the host is not chosen
Var HostDescription
Var HostWasOurs      ; 1: the last install registered the stand-in host
Var NightlyWasOn     ; 1: the last install registered the nightly task
Var NightlyArgs
Var NightlyFolder
Var NightlyKind      ; plt or kml: the subfolder the nightly export writes into
Var TaskName
Var FreshInstall     ; 1: no install of ours was here: a failure takes everything away
Var PreviousFolder   ; the last install's program folder
Var HostRegistered   ; what this run did, for the record and for a rollback
Var NightlyRegistered
Var KeptNote         ; the uninstaller's word on the tracks it left
Var TracksNote       ; the uninstaller's tracks component, described

!ifdef ICON
  !define MUI_ICON "${ICON}"
  !define MUI_UNICON "${ICON}"
!endif
!define MUI_ABORTWARNING
!define MUI_UNABORTWARNING
; The product's long name takes three lines in the big pages' titles.
!define MUI_WELCOMEPAGE_TITLE_3LINES
!define MUI_FINISHPAGE_TITLE_3LINES
!define MUI_COMPONENTSPAGE_TEXT_TOP "$ComponentsNote"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE DirectoryLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\${MODULE_EXE}"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "$KeptNote"
!define MUI_FINISHPAGE_TITLE_3LINES
!insertmacro MUI_UNPAGE_FINISH

!insertmacro MUI_LANGUAGE "Russian"

; ---------------------------------------------------------------------------
; Shared by the installer and the uninstaller (PFX is "" or "un.").

; A program of ours that runs cannot be replaced or removed: the user closes
; it, or gives up. Windows keeps a running program's file from being opened
; for writing, which is the test; nothing is touched before every program
; passed it.
!macro DefineCheckNotRunning PFX
Function ${PFX}CheckNotRunning ; $R0: the program's name in $INSTDIR
  Push $0
check:
  IfFileExists "$INSTDIR\$R0" 0 free
  ClearErrors
  FileOpen $0 "$INSTDIR\$R0" a
  IfErrors busy
  FileClose $0
  Goto free
busy:
  MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
    "Программа $R0 сейчас запущена (модуль выгрузки треков или хост Трассант), и заменить или удалить её нельзя.$\r$\n$\r$\nЗакройте её (окно модуля; хост закроется сам, когда модуль завершит работу) и нажмите «Повтор»." \
    /SD IDCANCEL IDRETRY check
  Pop $0
  DetailPrint "Программа $R0 запущена: ничего не изменено."
  SetErrorLevel 3
  Abort
free:
  Pop $0
FunctionEnd
!macroend
!insertmacro DefineCheckNotRunning ""
!insertmacro DefineCheckNotRunning "un."

; The nightly task's name: tasks are the machine's, so each user's has his name.
!macro DefineTaskName PFX
Function ${PFX}MakeTaskName
  ReadEnvStr $0 USERNAME
  StrCpy $TaskName "${PRODUCT} - ночная выгрузка треков ($0)"
FunctionEnd
!macroend
!insertmacro DefineTaskName ""
!insertmacro DefineTaskName "un."

; Everything an install writes, taken away again: by the uninstaller, and by
; the installer when a first install failed half-way. The exported tracks stay
; (their folders go only when empty), and so does the program folder when
; anything else is left in it: never a recursive delete.
!macro DefineTeardown PFX
Function ${PFX}Teardown ; $R1: 1 when the host was registered, $R2: 1 when the task was
  ${If} $R1 == 1
  ${AndIf} ${FileExists} "$INSTDIR\${HOST_EXE}"
    DetailPrint "Снятие с регистрации демонстрационного хоста"
    ExecWait '"$INSTDIR\${HOST_EXE}" /UnregServer' $0
    ${If} $0 != 0
      DetailPrint "Хост не снят с регистрации (код $0)"
    ${EndIf}
  ${EndIf}
  ${If} $R2 == 1
    ${If} $TaskName == ""
      Call ${PFX}MakeTaskName
    ${EndIf}
    DetailPrint "Удаление задания «$TaskName»"
    nsExec::ExecToLog '"$SYSDIR\schtasks.exe" /Delete /TN "$TaskName" /F'
    Pop $0
  ${EndIf}
  Delete "$INSTDIR\${TASK_XML}"
  !insertmacro TRASSANT_DELETE_PROGRAMS
  Delete "$INSTDIR\${HOST_EXE}"
  Delete "$INSTDIR\${HOST_COM}"
  Delete "$INSTDIR\${UNINSTALLER}"
  Delete "${MENU_FOLDER}\${PRODUCT}.lnk"
  Delete "${MENU_FOLDER}\Открыть папку PLT.lnk"
  Delete "${MENU_FOLDER}\Открыть папку KML.lnk"
  Delete "${MENU_FOLDER}\${NIGHTLY_TRACKS_LNK}"
  Delete "${MENU_FOLDER}\${NIGHTLY_LOG_LNK}"
  RMDir "${MENU_FOLDER}"
  DeleteRegKey HKCU "${UNINST_KEY}"
FunctionEnd
!macroend
!insertmacro DefineTeardown ""
!insertmacro DefineTeardown "un."

; ---------------------------------------------------------------------------
; The installer.

; XML's own characters in a text of the task's file (a path may hold "&").
Function XmlText ; $R0 in, $R0 out
  ${WordReplace} "$R0" "&" "&amp;" "+" $R0
  ${WordReplace} "$R0" "<" "&lt;" "+" $R0
  ${WordReplace} "$R0" ">" "&gt;" "+" $R0
FunctionEnd

; Whether $R0 holds the option $R1 with the value $R2, in any of the ways the
; command takes it (--o v, --o=v, --o "v"; any case) -> $R3: 1 or 0.
Function HasOption
  StrCpy $R3 0
  ${WordReplace} "$R0" "$R1 $R2" "" "+" $R4
  ${If} $R4 != $R0
    StrCpy $R3 1
  ${EndIf}
  ${WordReplace} "$R0" "$R1=$R2" "" "+" $R4
  ${If} $R4 != $R0
    StrCpy $R3 1
  ${EndIf}
  ${WordReplace} "$R0" '$R1 "$R2"' "" "+" $R4
  ${If} $R4 != $R0
    StrCpy $R3 1
  ${EndIf}
FunctionEnd

; The nightly export's subfolder: kml when its options ask for KML, else plt
; (the command's default format).
Function NightlyKindOf ; $NightlyArgs -> $NightlyKind
  StrCpy $R0 "$NightlyArgs"
  StrCpy $R1 "--format"
  StrCpy $R2 "kml"
  Call HasOption
  ${If} $R3 == 1
    StrCpy $NightlyKind "kml"
  ${Else}
    StrCpy $NightlyKind "plt"
  ${EndIf}
FunctionEnd

; A nightly export set up by an earlier installer exported yesterday only,
; and lost the days of a weekend with the computer off: its "yesterday" is
; now every day missed. Done once: options this installer wrote (it marks
; them NightlyCatchUp) are the user's choice and stay as they are.
Function CatchUpMissedDays ; $NightlyArgs -> $NightlyArgs
  ReadRegDWORD $0 HKCU "${UNINST_KEY}" "NightlyCatchUp"
  ${If} $0 == 1
    Return
  ${EndIf}
  ${WordReplace} "$NightlyArgs" "--period yesterday" "--period missed-days" "+" $NightlyArgs
  ${WordReplace} "$NightlyArgs" "--period=yesterday" "--period=missed-days" "+" $NightlyArgs
  ${WordReplace} "$NightlyArgs" '--period "yesterday"' "--period missed-days" "+" $NightlyArgs
FunctionEnd

; A folder the user cannot write (Program Files for a standard user) is
; refused before anything is copied. The test writes where the install would:
; into the folder when it is there, else makes a folder of its own in the
; nearest one that is, and takes away what it made.
Function FolderWritable ; $INSTDIR -> $0: 1 or 0
  Push $1
  Push $2
  StrCpy $0 0
  StrCpy $1 "$INSTDIR"
  ${DoWhile} $1 != ""
    ${If} ${FileExists} "$1\*.*"
      ${Break}
    ${EndIf}
    ${GetParent} "$1" $2
    ${If} $2 == $1
      StrCpy $1 ""
    ${Else}
      StrCpy $1 $2
    ${EndIf}
  ${Loop}
  ${If} $1 != ""
    ; $1 is the nearest existing folder.
    StrCpy $2 "$1\.trassant-setup-check-$HWNDPARENT"
    ClearErrors
    CreateDirectory "$2"
    ${IfNot} ${Errors}
      ClearErrors
      FileOpen $1 "$2\check" w
      ${IfNot} ${Errors}
        FileClose $1
        StrCpy $0 1
        Delete "$2\check"
      ${EndIf}
      RMDir "$2"
    ${EndIf}
  ${EndIf}
  Pop $2
  Pop $1
FunctionEnd

Function RefuseUnwritableFolder ; -> $0: 1 when the folder will do
  Call FolderWritable
  ${If} $0 != 1
    MessageBox MB_OK|MB_ICONSTOP \
      "В папку «$INSTDIR» нельзя записывать от имени этого пользователя.$\r$\n$\r$\nМодуль сохраняет выгруженные треки в папки plt и kml рядом с собой, поэтому его устанавливают в папку, доступную пользователю для записи (по умолчанию $LOCALAPPDATA\Programs\${PRODUCT}). Выберите другую папку." \
      /SD IDOK
  ${EndIf}
FunctionEnd

Function DirectoryLeave
  Call RefuseUnwritableFolder
  ${If} $0 != 1
    Abort
  ${EndIf}
FunctionEnd

Section "Модуль выгрузки треков" SecModule
  SectionIn RO
  ; Before anything is written: every program of ours that would be replaced
  ; is closed.
  !insertmacro TRASSANT_FOR_EACH_PROGRAM CheckNotRunning
  StrCpy $R0 "${HOST_EXE}"
  Call CheckNotRunning
  StrCpy $R0 "${HOST_COM}"
  Call CheckNotRunning
  StrCpy $R0 "${UNINSTALLER}"
  Call CheckNotRunning

  ; The last install, in another folder: its own uninstaller takes it away
  ; (its tracks stay there), so that one install is left.
  ${If} $PreviousFolder != ""
  ${AndIf} $PreviousFolder != $INSTDIR
  ${AndIf} ${FileExists} "$PreviousFolder\${UNINSTALLER}"
    DetailPrint "Удаление прежней установки из папки $PreviousFolder (выгруженные треки остаются)"
    ClearErrors
    ExecWait '"$PreviousFolder\${UNINSTALLER}" /S _?=$PreviousFolder' $0
    ${If} ${Errors}
    ${OrIf} $0 != 0
      MessageBox MB_OK|MB_ICONSTOP "Не удалось удалить прежнюю установку из папки $PreviousFolder (код $0). Закройте модуль и хост и повторите установку." /SD IDOK
      Abort
    ${EndIf}
    ; Run in place, it cannot remove itself.
    Delete "$PreviousFolder\${UNINSTALLER}"
    RMDir "$PreviousFolder"
  ${EndIf}

  SetOutPath "$INSTDIR"
  !insertmacro TRASSANT_INSTALL_PROGRAMS
  ; The module makes them on its first export; here already, so that the
  ; Start menu's folder entries open them before anything was exported.
  CreateDirectory "$INSTDIR\plt"
  CreateDirectory "$INSTDIR\kml"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
SectionEnd

Section "Ярлыки в меню «Пуск»" SecMenu
  SetOutPath "$INSTDIR"
  CreateDirectory "${MENU_FOLDER}"
  CreateShortcut "${MENU_FOLDER}\${PRODUCT}.lnk" "$INSTDIR\${MODULE_EXE}" "" \
    "$INSTDIR\${MODULE_EXE}" 0 SW_SHOWNORMAL "" "Выгрузка треков транспорта за период в файлы PLT и KML"
  ; Explorer on the folder: no console window flashes, and the folders were
  ; made above (the module makes them again when it exports).
  CreateShortcut "${MENU_FOLDER}\Открыть папку PLT.lnk" "$WINDIR\explorer.exe" '"$INSTDIR\plt"' \
    "$SYSDIR\shell32.dll" 3 SW_SHOWNORMAL "" "Треки PLT, выгруженные в окне модуля"
  CreateShortcut "${MENU_FOLDER}\Открыть папку KML.lnk" "$WINDIR\explorer.exe" '"$INSTDIR\kml"' \
    "$SYSDIR\shell32.dll" 3 SW_SHOWNORMAL "" "Треки KML, выгруженные в окне модуля"
SectionEnd

Section "Демонстрационный хост (trassant-host)" SecHost
  SetOutPath "$INSTDIR"
  File "${HOST_FILE}"
  File "${HOST_CONSOLE_FILE}"
  DetailPrint "Регистрация демонстрационного хоста для пользователя"
  ClearErrors
  ExecWait '"$INSTDIR\${HOST_EXE}" /RegServer' $0
  ${If} ${Errors}
  ${OrIf} $0 != 0
    MessageBox MB_OK|MB_ICONSTOP "Не удалось зарегистрировать демонстрационный хост (trassant-host.exe /RegServer, код $0)." /SD IDOK
    Abort
  ${EndIf}
  StrCpy $HostRegistered 1
SectionEnd

Section /o "Ночная выгрузка треков" SecNightly
  CreateDirectory "$NightlyFolder"
  Call MakeTaskName
  ; The task's file: UTF-16 as Task Scheduler writes its own. Daily at 02:00,
  ; as soon as possible after a missed start, as the logged-on user without a
  ; stored password. It stays in the program folder: what was registered, to
  ; read or to register again by hand (schtasks /Create /XML).
  StrCpy $R0 "$INSTDIR\${MODULE_EXE}"
  Call XmlText
  StrCpy $R1 $R0
  StrCpy $R0 '--export $NightlyArgs --out "$NightlyFolder"'
  Call XmlText
  StrCpy $R2 $R0
  StrCpy $R0 "$INSTDIR"
  Call XmlText
  StrCpy $R3 $R0
  FileOpen $0 "$INSTDIR\${TASK_XML}" w
  FileWriteWord $0 0xFEFF
  FileWriteUTF16LE $0 '<?xml version="1.0" encoding="UTF-16"?>$\r$\n'
  FileWriteUTF16LE $0 '<Task version="1.2" xmlns="http://schemas.microsoft.com/windows/2004/02/mit/task">$\r$\n'
  FileWriteUTF16LE $0 '  <RegistrationInfo>$\r$\n'
  FileWriteUTF16LE $0 '    <Description>${APPNAME}: ночная выгрузка треков за вчерашний день и за дни, пропущенные с прошлой выгрузки</Description>$\r$\n'
  FileWriteUTF16LE $0 '  </RegistrationInfo>$\r$\n'
  FileWriteUTF16LE $0 '  <Triggers>$\r$\n'
  FileWriteUTF16LE $0 '    <CalendarTrigger>$\r$\n'
  FileWriteUTF16LE $0 '      <StartBoundary>2024-01-01T02:00:00</StartBoundary>$\r$\n'
  FileWriteUTF16LE $0 '      <Enabled>true</Enabled>$\r$\n'
  FileWriteUTF16LE $0 '      <ScheduleByDay>$\r$\n'
  FileWriteUTF16LE $0 '        <DaysInterval>1</DaysInterval>$\r$\n'
  FileWriteUTF16LE $0 '      </ScheduleByDay>$\r$\n'
  FileWriteUTF16LE $0 '    </CalendarTrigger>$\r$\n'
  FileWriteUTF16LE $0 '  </Triggers>$\r$\n'
  FileWriteUTF16LE $0 '  <Principals>$\r$\n'
  FileWriteUTF16LE $0 '    <Principal id="Author">$\r$\n'
  FileWriteUTF16LE $0 '      <LogonType>InteractiveToken</LogonType>$\r$\n'
  FileWriteUTF16LE $0 '      <RunLevel>LeastPrivilege</RunLevel>$\r$\n'
  FileWriteUTF16LE $0 '    </Principal>$\r$\n'
  FileWriteUTF16LE $0 '  </Principals>$\r$\n'
  FileWriteUTF16LE $0 '  <Settings>$\r$\n'
  FileWriteUTF16LE $0 '    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>$\r$\n'
  FileWriteUTF16LE $0 '    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>$\r$\n'
  FileWriteUTF16LE $0 '    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>$\r$\n'
  FileWriteUTF16LE $0 '    <StartWhenAvailable>true</StartWhenAvailable>$\r$\n'
  ; The host may make its demo fleet first, and a large fleet takes a while.
  FileWriteUTF16LE $0 '    <ExecutionTimeLimit>PT2H</ExecutionTimeLimit>$\r$\n'
  FileWriteUTF16LE $0 '    <Enabled>true</Enabled>$\r$\n'
  FileWriteUTF16LE $0 '  </Settings>$\r$\n'
  FileWriteUTF16LE $0 '  <Actions Context="Author">$\r$\n'
  FileWriteUTF16LE $0 '    <Exec>$\r$\n'
  FileWriteUTF16LE $0 '      <Command>$R1</Command>$\r$\n'
  FileWriteUTF16LE $0 '      <Arguments>$R2</Arguments>$\r$\n'
  FileWriteUTF16LE $0 '      <WorkingDirectory>$R3</WorkingDirectory>$\r$\n'
  FileWriteUTF16LE $0 '    </Exec>$\r$\n'
  FileWriteUTF16LE $0 '  </Actions>$\r$\n'
  FileWriteUTF16LE $0 '</Task>$\r$\n'
  FileClose $0
  DetailPrint "Регистрация задания «$TaskName»: ежедневно в 02:00"
  nsExec::ExecToLog '"$SYSDIR\schtasks.exe" /Create /TN "$TaskName" /XML "$INSTDIR\${TASK_XML}" /F'
  Pop $0
  ${If} $0 != 0
    MessageBox MB_OK|MB_ICONSTOP "Не удалось зарегистрировать задание ночной выгрузки в Планировщике заданий (schtasks, код $0)." /SD IDOK
    Abort
  ${EndIf}
  StrCpy $NightlyRegistered 1
  ; Where the nightly files go, made now so that its entry opens before
  ; the first night; and the run log, which Notepad shows (CR LF).
  Call NightlyKindOf
  CreateDirectory "$NightlyFolder\$NightlyKind"
  ${If} ${SectionIsSelected} ${SecMenu}
    CreateShortcut "${MENU_FOLDER}\${NIGHTLY_TRACKS_LNK}" "$WINDIR\explorer.exe" '"$NightlyFolder\$NightlyKind"' \
      "$SYSDIR\shell32.dll" 3 SW_SHOWNORMAL "" "Треки ночной выгрузки: $NightlyFolder\$NightlyKind"
    CreateShortcut "${MENU_FOLDER}\${NIGHTLY_LOG_LNK}" "$WINDIR\notepad.exe" '"${NIGHTLY_LOG}"' \
      "$WINDIR\notepad.exe" 0 SW_SHOWNORMAL "" "Что сделала каждая ночная выгрузка: выгруженные и пропущенные дни, ошибки"
  ${EndIf}
SectionEnd

; What the last install had and this one does not: taken away, and the record
; of what is installed, which the uninstaller and the next install read.
Section "-Record"
  ${If} $HostRegistered != 1
  ${AndIf} $HostWasOurs == 1
  ${AndIf} ${FileExists} "$INSTDIR\${HOST_EXE}"
    DetailPrint "Снятие с регистрации демонстрационного хоста"
    ExecWait '"$INSTDIR\${HOST_EXE}" /UnregServer'
  ${EndIf}
  ${If} $HostRegistered != 1
    Delete "$INSTDIR\${HOST_EXE}"
    Delete "$INSTDIR\${HOST_COM}"
  ${EndIf}
  ${If} $NightlyRegistered != 1
  ${AndIf} $NightlyWasOn == 1
    Call MakeTaskName
    DetailPrint "Удаление задания «$TaskName»"
    nsExec::ExecToLog '"$SYSDIR\schtasks.exe" /Delete /TN "$TaskName" /F'
    Pop $0
  ${EndIf}
  ${If} $NightlyRegistered != 1
    Delete "$INSTDIR\${TASK_XML}"
  ${EndIf}
  ${If} $NightlyRegistered != 1
  ${OrIfNot} ${SectionIsSelected} ${SecMenu}
    Delete "${MENU_FOLDER}\${NIGHTLY_TRACKS_LNK}"
    Delete "${MENU_FOLDER}\${NIGHTLY_LOG_LNK}"
  ${EndIf}
  ${IfNot} ${SectionIsSelected} ${SecMenu}
    Delete "${MENU_FOLDER}\${PRODUCT}.lnk"
    Delete "${MENU_FOLDER}\Открыть папку PLT.lnk"
    Delete "${MENU_FOLDER}\Открыть папку KML.lnk"
    RMDir "${MENU_FOLDER}"
  ${EndIf}

  WriteRegStr HKCU "${UNINST_KEY}" "DisplayName" "${APPNAME}"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINST_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayIcon" '"$INSTDIR\${MODULE_EXE}",0'
  WriteRegStr HKCU "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINST_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoRepair" 1
  ; The programs' size in KB (the tracks are the user's, not the program's).
  SectionGetSize ${SecModule} $0
  ${If} $HostRegistered == 1
    SectionGetSize ${SecHost} $1
    IntOp $0 $0 + $1
  ${EndIf}
  WriteRegDWORD HKCU "${UNINST_KEY}" "EstimatedSize" $0
  ; Ours: what to undo, and the nightly export's options, kept for the next install.
  ${If} $HostRegistered == 1
    WriteRegDWORD HKCU "${UNINST_KEY}" "HostRegistered" 1
  ${Else}
    DeleteRegValue HKCU "${UNINST_KEY}" "HostRegistered"
  ${EndIf}
  ${If} $NightlyRegistered == 1
    WriteRegDWORD HKCU "${UNINST_KEY}" "Nightly" 1
  ${Else}
    DeleteRegValue HKCU "${UNINST_KEY}" "Nightly"
  ${EndIf}
  WriteRegStr HKCU "${UNINST_KEY}" "NightlyArguments" "$NightlyArgs"
  WriteRegDWORD HKCU "${UNINST_KEY}" "NightlyCatchUp" 1
  WriteRegStr HKCU "${UNINST_KEY}" "NightlyFolder" "$NightlyFolder"
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecModule} "Окно модуля и выгрузка из командной строки. Треки сохраняются в папки plt и kml рядом с ним."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecMenu} "«${PRODUCT}», «Открыть папку PLT» и «Открыть папку KML» (треки, выгруженные в окне модуля) в меню «Пуск»; с ночной выгрузкой и «Ночные треки», «Журнал ночной выгрузки»."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecHost} "$HostDescription"
  !insertmacro MUI_DESCRIPTION_TEXT ${SecNightly} "Каждый день в 02:00 треки всех машин за вчера и за дни, пропущенные, пока компьютер был выключен (KML, по рейсам), в папку $NightlyFolder. О неудаче скажет уведомление и окно модуля."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

; /HOST=0|1, /NIGHTLY=0|1, /MENU=0|1: a component on or off, for silent installs.
Function ComponentOption ; $R0: option, $R1: section -> chosen or left as it is
  ${GetParameters} $R2
  ClearErrors
  ${GetOptions} "$R2" "$R0" $R3
  ${If} ${Errors}
    Return
  ${EndIf}
  ${If} $R3 == "1"
    !insertmacro SelectSection $R1
  ${ElseIf} $R3 == "0"
    !insertmacro UnselectSection $R1
  ${Else}
    MessageBox MB_OK|MB_ICONSTOP "Неверное значение параметра $R0$R3: ожидается 0 или 1." /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
FunctionEnd

Function .onInit
  StrCpy $FreshInstall 1
  ReadRegStr $0 HKCU "${UNINST_KEY}" "UninstallString"
  ${If} $0 != ""
    StrCpy $FreshInstall 0
  ${EndIf}
  ReadRegStr $PreviousFolder HKCU "${UNINST_KEY}" "InstallLocation"
  ReadRegDWORD $HostWasOurs HKCU "${UNINST_KEY}" "HostRegistered"
  ReadRegDWORD $NightlyWasOn HKCU "${UNINST_KEY}" "Nightly"
  ReadRegStr $NightlyArgs HKCU "${UNINST_KEY}" "NightlyArguments"
  ${If} $NightlyArgs == ""
    StrCpy $NightlyArgs "${NIGHTLY_DEFAULT_ARGS}"
  ${Else}
    Call CatchUpMissedDays
  ${EndIf}
  ReadRegStr $NightlyFolder HKCU "${UNINST_KEY}" "NightlyFolder"
  ${If} $NightlyFolder == ""
    StrCpy $NightlyFolder "$PROFILE\${NIGHTLY_FOLDER_NAME}"
  ${EndIf}

  StrCpy $ComponentsNote "Выберите компоненты для установки."
  StrCpy $HostDescription "Хост с демонстрационным парком машин, для текущего пользователя. Не нужен, если установлена программа Трассант."
  ; The stand-in host is chosen only when no host class is registered yet:
  ; the real host's own setup registers it, and then the module needs nothing.
  ${If} $HostWasOurs != 1
    ReadRegStr $0 HKCR "CLSID\${HOST_CLSID}\LocalServer32" ""
    ${If} $0 == ""
      ReadRegStr $0 HKCU "Software\Classes\CLSID\${HOST_CLSID}\LocalServer32" ""
    ${EndIf}
    ${If} $0 != ""
      !insertmacro UnselectSection ${SecHost}
      SectionSetText ${SecHost} "Демонстрационный хост (не нужен)"
      StrCpy $ComponentsNote "Хост Трассант уже зарегистрирован на этом компьютере ($0), поэтому демонстрационный хост не выбран: модуль будет работать с ним."
      StrCpy $HostDescription "Хост уже зарегистрирован: $0. Если выбрать демонстрационный, модуль будет работать с ним."
    ${EndIf}
  ${EndIf}
  ${If} $NightlyWasOn == 1
    !insertmacro SelectSection ${SecNightly}
  ${EndIf}

  StrCpy $R0 "/HOST="
  StrCpy $R1 ${SecHost}
  Call ComponentOption
  StrCpy $R0 "/NIGHTLY="
  StrCpy $R1 ${SecNightly}
  Call ComponentOption
  StrCpy $R0 "/MENU="
  StrCpy $R1 ${SecMenu}
  Call ComponentOption

  ; A silent install has no folder page: the folder is checked here.
  ${If} ${Silent}
    Call RefuseUnwritableFolder
    ${If} $0 != 1
      SetErrorLevel 2
      Quit
    ${EndIf}
  ${EndIf}
FunctionEnd

Function .onInstFailed
  ; A first install leaves nothing behind; over an earlier one, the earlier
  ; record stays, and installing again mends it.
  ${If} $FreshInstall == 1
    StrCpy $R1 $HostRegistered
    StrCpy $R2 $NightlyRegistered
    Call Teardown
    RMDir "$INSTDIR\plt"
    RMDir "$INSTDIR\kml"
    RMDir "$INSTDIR"
  ${EndIf}
FunctionEnd

; ---------------------------------------------------------------------------
; The uninstaller.

Section "un.Модуль выгрузки треков" UnSecModule
  SectionIn RO
  !insertmacro TRASSANT_FOR_EACH_PROGRAM un.CheckNotRunning
  StrCpy $R0 "${HOST_EXE}"
  Call un.CheckNotRunning
  StrCpy $R0 "${HOST_COM}"
  Call un.CheckNotRunning
  ReadRegDWORD $R1 HKCU "${UNINST_KEY}" "HostRegistered"
  ReadRegDWORD $R2 HKCU "${UNINST_KEY}" "Nightly"
  Call un.Teardown
SectionEnd

Section /o "un.Выгруженные треки" UnSecTracks
  ; The track files the module and the nightly export write, and the
  ; temporaries of an export cut short; any other file stays, and with it
  ; its folder.
  Delete "$INSTDIR\plt\*.plt"
  Delete "$INSTDIR\plt\.trassant-*.tmp"
  Delete "$INSTDIR\kml\*.kml"
  Delete "$INSTDIR\kml\.trassant-*.tmp"
  ${If} $NightlyFolder != ""
    Delete "$NightlyFolder\plt\*.plt"
    Delete "$NightlyFolder\plt\.trassant-*.tmp"
    Delete "$NightlyFolder\kml\*.kml"
    Delete "$NightlyFolder\kml\.trassant-*.tmp"
    RMDir "$NightlyFolder\plt"
    RMDir "$NightlyFolder\kml"
    RMDir "$NightlyFolder"
  ${EndIf}
SectionEnd

Section "-un.Folders"
  RMDir "$INSTDIR\plt"
  RMDir "$INSTDIR\kml"
  RMDir "$INSTDIR"
  ; The nightly folders the install made, when nothing was exported there.
  ${If} $NightlyFolder != ""
    RMDir "$NightlyFolder\plt"
    RMDir "$NightlyFolder\kml"
    RMDir "$NightlyFolder"
  ${EndIf}
  ; Where the tracks are, when any are left.
  StrCpy $KeptNote ""
  ${If} ${FileExists} "$INSTDIR\plt\*.*"
    StrCpy $KeptNote "$KeptNote$\r$\n$INSTDIR\plt"
  ${EndIf}
  ${If} ${FileExists} "$INSTDIR\kml\*.*"
    StrCpy $KeptNote "$KeptNote$\r$\n$INSTDIR\kml"
  ${EndIf}
  ${If} $NightlyFolder != ""
  ${AndIf} ${FileExists} "$NightlyFolder\*.*"
    StrCpy $KeptNote "$KeptNote$\r$\n$NightlyFolder"
  ${EndIf}
  ${If} $KeptNote == ""
    StrCpy $KeptNote "${APPNAME} удалён с компьютера."
  ${Else}
    StrCpy $KeptNote "${APPNAME} удалён с компьютера.$\r$\n$\r$\nВыгруженные треки остались в папках:$KeptNote"
    DetailPrint "Выгруженные треки остались в папках:$KeptNote"
  ${EndIf}
SectionEnd

!insertmacro MUI_UNFUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${UnSecModule} "Программы, ярлыки в меню «Пуск», регистрация демонстрационного хоста и задание ночной выгрузки."
  !insertmacro MUI_DESCRIPTION_TEXT ${UnSecTracks} "$TracksNote"
!insertmacro MUI_UNFUNCTION_DESCRIPTION_END

Function un.onInit
  ; The nightly export's folder is looked at only when the task was ours.
  ReadRegDWORD $0 HKCU "${UNINST_KEY}" "Nightly"
  ${If} $0 == 1
    ReadRegStr $NightlyFolder HKCU "${UNINST_KEY}" "NightlyFolder"
  ${EndIf}
  StrCpy $TracksNote "Удалить и файлы треков в папках plt и kml программы"
  ${If} $NightlyFolder != ""
    StrCpy $TracksNote "$TracksNote и в $NightlyFolder"
  ${EndIf}
  StrCpy $TracksNote "$TracksNote. Без отметки они остаются."
  ; /PURGE: the tracks go too, in a silent uninstall.
  ${GetParameters} $R2
  ClearErrors
  ${GetOptions} "$R2" "/PURGE" $R3
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${UnSecTracks}
  ${EndIf}
FunctionEnd
