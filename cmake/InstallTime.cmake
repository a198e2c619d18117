# Run by cmake --install (install(CODE)): only then is the prefix known, and
# the menu entry and the D-Bus service file name the installed programs by
# their full paths.

# Full path of a folder given relative to the install prefix.
function(trassant_installed_path out relative)
  if(IS_ABSOLUTE "${relative}")
    set(path "${relative}")
  else()
    set(path "${CMAKE_INSTALL_PREFIX}/${relative}")
  endif()
  get_filename_component(path "${path}" ABSOLUTE)
  # Neither a desktop entry nor a service file can hold a line break in a
  # value; and a desktop whose reader checks Exec's program before it expands
  # %% (GLib) never finds a program whose path has a %, so the menu would not
  # show the entry at all.
  if(path MATCHES "[\n%]")
    message(FATAL_ERROR "A menu entry cannot start a program from a path with a line break or a %: ${path}")
  endif()
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

# One argument of an Exec key. The reader first undoes the string escapes
# (\\ is one backslash), then splits the command at blanks outside double
# quotes, where \" \` \$ \\ stand for the character. So: quote the argument in
# whole, put a backslash before " ` $ \, then double every backslash. The bus
# reads a service file's Exec by the same rules (a \' of shell quoting would
# make it drop the file).
function(trassant_quoted_exec_arg out text)
  string(REPLACE "\\" "\\\\" quoted "${text}")
  string(REPLACE "\"" "\\\"" quoted "${quoted}")
  string(REPLACE "`" "\\`" quoted "${quoted}")
  string(REPLACE "$" "\\$" quoted "${quoted}")
  string(REPLACE "\\" "\\\\" quoted "\"${quoted}\"")
  set(${out} "${quoted}" PARENT_SCOPE)
endfunction()

# A desktop entry's Exec argument: quoted, and % doubled (a single one starts
# a field code).
function(trassant_desktop_exec_arg out text)
  trassant_quoted_exec_arg(quoted "${text}")
  string(REPLACE "%" "%%" quoted "${quoted}")
  set(${out} "${quoted}" PARENT_SCOPE)
endfunction()

# A plain string value of a desktop entry (TryExec): only the string escapes.
function(trassant_desktop_string out text)
  string(REPLACE "\\" "\\\\" escaped "${text}")
  set(${out} "${escaped}" PARENT_SCOPE)
endfunction()

# The Exec of a D-Bus service file. A plain path stays bare, as in the build's
# own service file.
function(trassant_dbus_exec_arg out text)
  if(text MATCHES "^[A-Za-z0-9_./+=:@,-]+$")
    set(${out} "${text}" PARENT_SCOPE)
  else()
    trassant_quoted_exec_arg(quoted "${text}")
    set(${out} "${quoted}" PARENT_SCOPE)
  endif()
endfunction()

# Fills template with the caller's variables and installs it as name into
# destination (relative to the prefix). The filled file is made beside its
# destination, under a name of its own, never in the build folder: an install
# may run from a build its user cannot write. file(INSTALL) honours DESTDIR and
# adds the file to the list that becomes install_manifest.txt, as install(FILES)
# would; that list lives in the install script's scope, so the calling function
# passes it up. (The staging argument the callers give is no longer used.)
macro(trassant_install_configured template staging name destination)
  set(_trassant_folder "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${destination}")
  string(RANDOM LENGTH 12 _trassant_tag)
  set(_trassant_filled "${_trassant_folder}/.${name}.filling-${_trassant_tag}")
  configure_file("${template}" "${_trassant_filled}" @ONLY)
  file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${destination}" TYPE FILE
       RENAME "${name}" FILES "${_trassant_filled}")
  file(REMOVE "${_trassant_filled}")
  set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endmacro()

# The menu entry: the installed module, and two actions that open the folders
# the module writes its tracks into (beside its own program file), made first
# when the module has not written there yet. With a nightly export
# (scripts/install-user.sh --nightly passes TRASSANT_NIGHTLY_TRACKS, the folder
# its files go into, and TRASSANT_NIGHTLY_LOG, its run log) two more: its
# tracks, and its log (an empty one before the first night, so that the
# opener has a file to open).
function(trassant_install_desktop_entry template staging bindir destination)
  trassant_installed_path(programs "${bindir}")
  trassant_desktop_string(DESKTOP_TRY_EXEC "${programs}/trassant-export")
  trassant_desktop_exec_arg(DESKTOP_EXEC "${programs}/trassant-export")
  # sh gets the folder as $0, so the path is never part of the script text.
  trassant_desktop_exec_arg(open_script [[mkdir -p "$0" && exec xdg-open "$0"]])
  foreach(kind plt kml)
    trassant_desktop_exec_arg(folder "${programs}/${kind}")
    string(TOUPPER "${kind}" upper)
    set(DESKTOP_OPEN_${upper} "sh -c ${open_script} ${folder}")
  endforeach()
  set(DESKTOP_NIGHTLY_ACTIONS "")
  set(DESKTOP_NIGHTLY_GROUPS "")
  if(DEFINED TRASSANT_NIGHTLY_TRACKS AND DEFINED TRASSANT_NIGHTLY_LOG)
    foreach(path IN ITEMS "${TRASSANT_NIGHTLY_TRACKS}" "${TRASSANT_NIGHTLY_LOG}")
      if(path MATCHES "\n")
        message(FATAL_ERROR "A menu entry cannot open a path with a line break: ${path}")
      endif()
    endforeach()
    trassant_desktop_exec_arg(tracks "${TRASSANT_NIGHTLY_TRACKS}")
    trassant_desktop_exec_arg(log "${TRASSANT_NIGHTLY_LOG}")
    trassant_desktop_exec_arg(log_script
      [[mkdir -p "$(dirname "$0")" && : >>"$0" && exec xdg-open "$0"]])
    set(DESKTOP_NIGHTLY_ACTIONS "open-nightly;open-nightly-log;")
    string(CONCAT DESKTOP_NIGHTLY_GROUPS
      "\n[Desktop Action open-nightly]\nName=Ночные треки\nIcon=folder\n"
      "Exec=sh -c ${open_script} ${tracks}\n"
      "\n[Desktop Action open-nightly-log]\nName=Журнал ночной выгрузки\nIcon=text-x-generic\n"
      "Exec=sh -c ${log_script} ${log}\n")
  endif()
  trassant_install_configured("${template}" "${staging}" trassant-export.desktop "${destination}")
endfunction()

# The host's D-Bus service file, so the session bus starts the installed host.
function(trassant_install_host_service template staging bindir destination bus_name)
  trassant_installed_path(programs "${bindir}")
  trassant_dbus_exec_arg(TRASSANT_HOST_EXE "${programs}/trassant-host")
  set(TRASSANT_BUS_NAME "${bus_name}")
  trassant_install_configured("${template}" "${staging}" "${bus_name}.service" "${destination}")
endfunction()
