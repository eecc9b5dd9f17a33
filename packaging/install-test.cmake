# Installs the build into a scratch prefix and checks what a desktop user gets:
# the exact file tree, the validators' verdicts, and the installed program
# starting on a document from an unrelated working directory.
#
# Run by CTest as `cmake -D... -P install-test.cmake`; see packaging/CMakeLists.txt.

cmake_minimum_required(VERSION 3.25)

foreach(var BUILD_DIR CONFIG WORK_DIR SOURCE_ASSETS_DIR APP_ID VERSION BINDIR DATADIR ASSETS_DIR
            DOCDIR MANDIR PROBE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "install-test.cmake needs -D${var}=...")
  endif()
endforeach()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

# --- install -----------------------------------------------------------------

# A DESTDIR inherited from the caller's shell would send the files elsewhere.
unset(ENV{DESTDIR})
execute_process(
  COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --config ${CONFIG}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${result}):\n${output}")
endif()

# --- the tree ------------------------------------------------------------------

# Exactly these files, so a stray install rule (a test helper, a third-party
# library's headers) shows up as well as a missing one.
set(expected
  ${BINDIR}/folvane
  ${DATADIR}/applications/${APP_ID}.desktop
  ${DATADIR}/metainfo/${APP_ID}.metainfo.xml
  ${DATADIR}/icons/hicolor/scalable/apps/${APP_ID}.svg
  ${MANDIR}/man1/folvane.1.gz
  ${DOCDIR}/copyright
  ${DOCDIR}/changelog.gz)
foreach(size 16 22 24 32 48 64 128 256 512)
  list(APPEND expected ${DATADIR}/icons/hicolor/${size}x${size}/apps/${APP_ID}.png)
endforeach()
# The assets directory is filled by several modules; whatever the source tree
# has must arrive, and both files the program asks for by name must be among it.
file(GLOB_RECURSE source_assets LIST_DIRECTORIES false RELATIVE ${SOURCE_ASSETS_DIR}
  ${SOURCE_ASSETS_DIR}/*)
foreach(required style.css Folvane.ico)
  if(NOT required IN_LIST source_assets)
    message(FATAL_ERROR "assets/${required} is missing from the source tree")
  endif()
endforeach()
foreach(asset IN LISTS source_assets)
  list(APPEND expected ${ASSETS_DIR}/${asset})
endforeach()

file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${prefix} ${prefix}/*)
if(NOT installed)
  message(FATAL_ERROR "cmake --install put nothing under ${prefix}")
endif()
set(missing ${expected})
list(REMOVE_ITEM missing ${installed})
set(unexpected ${installed})
list(REMOVE_ITEM unexpected ${expected})
if(missing OR unexpected)
  list(JOIN missing "\n  " missing_text)
  list(JOIN unexpected "\n  " unexpected_text)
  message(FATAL_ERROR
    "installed tree differs from the expected one\nmissing:\n  ${missing_text}\n"
    "unexpected:\n  ${unexpected_text}")
endif()

foreach(asset IN LISTS source_assets)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files
    ${SOURCE_ASSETS_DIR}/${asset} ${prefix}/${ASSETS_DIR}/${asset}
    RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    message(FATAL_ERROR "installed ${ASSETS_DIR}/${asset} differs from the source tree's copy")
  endif()
endforeach()

# The desktop entry must point at what was installed: a wrong Icon= or Exec=
# passes the validators and still gives a blank, dead launcher.
set(desktop_file ${prefix}/${DATADIR}/applications/${APP_ID}.desktop)
file(STRINGS ${desktop_file} icon_line REGEX "^Icon=")
file(STRINGS ${desktop_file} exec_line REGEX "^Exec=")
if(NOT icon_line STREQUAL "Icon=${APP_ID}")
  message(FATAL_ERROR "desktop entry has '${icon_line}', expected Icon=${APP_ID}")
endif()
if(NOT exec_line MATCHES "^Exec=folvane( |$)")
  message(FATAL_ERROR "desktop entry has '${exec_line}', expected Exec=folvane ...")
endif()

# The newest release in the metainfo and the changelog must be this version, or
# software centres and apt show a stale one.
set(metainfo_file ${prefix}/${DATADIR}/metainfo/${APP_ID}.metainfo.xml)
file(READ ${metainfo_file} metainfo)
if(NOT metainfo MATCHES "<releases>[ \t\r\n]*<release version=\"([^\"]*)\"")
  message(FATAL_ERROR "no <release> in ${metainfo_file}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "newest metainfo release is ${CMAKE_MATCH_1}, the project is ${VERSION}")
endif()
if(NOT metainfo MATCHES "<launchable type=\"desktop-id\">${APP_ID}\\.desktop</launchable>")
  message(FATAL_ERROR "metainfo does not launch ${APP_ID}.desktop")
endif()
execute_process(COMMAND gzip -dc ${prefix}/${DOCDIR}/changelog.gz
  RESULT_VARIABLE result OUTPUT_VARIABLE changelog)
if(NOT result EQUAL 0 OR NOT changelog MATCHES "^folvane \\(([^)]*)\\)")
  message(FATAL_ERROR "installed changelog.gz does not start with a folvane entry")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "newest changelog entry is ${CMAKE_MATCH_1}, the project is ${VERSION}")
endif()

# --- validators ------------------------------------------------------------------

find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
find_program(APPSTREAMCLI appstreamcli)
if(NOT DESKTOP_FILE_VALIDATE OR NOT APPSTREAMCLI)
  message(FATAL_ERROR
    "desktop-file-validate and appstreamcli are needed (Debian desktop-file-utils and appstream; "
    "scripts/install-deps installs them)")
endif()

# desktop-file-validate exits 0 on warnings; they count as failures here.
execute_process(COMMAND ${DESKTOP_FILE_VALIDATE} ${desktop_file}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
message(STATUS "desktop-file-validate: exit ${result}\n${output}")
if(NOT result EQUAL 0 OR output MATCHES "(error|warning):")
  message(FATAL_ERROR "desktop-file-validate rejected ${desktop_file}")
endif()

# validate checks the file alone; validate-tree also wants the desktop entry it
# launches installed beside it.
foreach(mode validate validate-tree)
  if(mode STREQUAL validate)
    set(target ${metainfo_file})
  else()
    set(target ${prefix})
  endif()
  execute_process(COMMAND ${APPSTREAMCLI} ${mode} --no-net --no-color ${target}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  message(STATUS "appstreamcli ${mode}: exit ${result}\n${output}")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "appstreamcli ${mode} rejected ${target}")
  endif()
endforeach()

# --- running the installed program -------------------------------------------------

# A fresh home keeps the program's settings out of the user's, and a working
# directory outside both trees shows nothing depends on where it was started.
set(home ${WORK_DIR}/home)
set(runtime ${WORK_DIR}/runtime)
set(elsewhere ${WORK_DIR}/elsewhere)
file(MAKE_DIRECTORY ${home} ${runtime} ${elsewhere})
file(CHMOD ${runtime} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
file(WRITE ${elsewhere}/notes.md "# Installed\n\nOpened from another directory.\n")
set(run_env
  --unset=FOLVANE_ASSETS_DIR --unset=LOCALAPPDATA --unset=XDG_CONFIG_HOME
  HOME=${home} XDG_RUNTIME_DIR=${runtime} QT_QPA_PLATFORM=offscreen)

# The lookup compiled into the program, run from the installed bin/, must land
# on the installed assets rather than fall back to the source tree.
file(COPY ${PROBE} DESTINATION ${prefix}/${BINDIR})
get_filename_component(probe_name ${PROBE} NAME)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env ${run_env} ${prefix}/${BINDIR}/${probe_name}
  WORKING_DIRECTORY ${elsewhere}
  RESULT_VARIABLE result OUTPUT_VARIABLE found_assets OUTPUT_STRIP_TRAILING_WHITESPACE)
file(REAL_PATH ${prefix}/${ASSETS_DIR} installed_assets)
if(EXISTS "${found_assets}")
  file(REAL_PATH ${found_assets} found_assets)
endif()
if(NOT result EQUAL 0 OR NOT found_assets STREQUAL installed_assets)
  message(FATAL_ERROR
    "an installed program looks for assets in '${found_assets}', expected ${installed_assets}")
endif()

# The program runs its event loop until the window closes, so being alive when
# `timeout` stops it (exit 124) is success; any other status is a crash or an
# early exit.
find_program(TIMEOUT timeout REQUIRED)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env ${run_env}
    ${TIMEOUT} 5 ${prefix}/${BINDIR}/folvane notes.md
  WORKING_DIRECTORY ${elsewhere}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 124)
  message(FATAL_ERROR
    "installed folvane exited with '${result}' before it was stopped:\n${output}")
endif()

# Opening a document records it as the most recent file, and only after it was
# read and rendered: proof the relative argument was resolved against the
# working directory and the page was shown, not just that a window appeared.
set(recent_file ${home}/.folvane/recent.json)
if(NOT EXISTS ${recent_file})
  message(FATAL_ERROR "installed folvane did not record notes.md as a recent file\n${output}")
endif()
file(READ ${recent_file} recent)
string(JSON newest ERROR_VARIABLE json_error GET "${recent}" 0)
file(REAL_PATH ${elsewhere}/notes.md document)
if(json_error OR NOT newest STREQUAL document)
  message(FATAL_ERROR "recent.json should start with ${document}:\n${recent}")
endif()

message(STATUS "installed tree under ${prefix} checks out")
