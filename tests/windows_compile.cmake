# The Windows branches of the GUI-free modules are compiled here, for syntax and types only,
# with mingw-w64, so that a slip in code only a Windows build sees fails the suite. Every
# translation unit of the store, the bug report, the shared helpers and the renderer is checked
# (globbed, so a new file is checked from the next build on), plus the user model id, the one
# window unit without Qt. Each file is a test of its own: they run in parallel and a failure
# names the file.

# The POSIX-threads variant first: the Win32-threads one has no std::mutex, which MSVC has.
find_program(FOLVANE_MINGW_CXX NAMES x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-g++)
if(NOT FOLVANE_MINGW_CXX)
  message(WARNING "x86_64-w64-mingw32-g++ not found: scripts/install-deps installs it")
  add_test(NAME windows_compile.mingw_w64_missing COMMAND ${CMAKE_COMMAND} -E false)
  return()
endif()

file(GLOB folvane_windows_sources CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/src/*.cpp
  ${PROJECT_SOURCE_DIR}/src/common/*.cpp)
file(GLOB_RECURSE folvane_windows_renderer_sources CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/src/renderer/*.cpp)
list(APPEND folvane_windows_sources ${folvane_windows_renderer_sources})
list(APPEND folvane_windows_sources ${PROJECT_SOURCE_DIR}/src/window/app_user_model_id.cpp)

# The libraries' own header folders only: the C library headers beside them in the system
# include folder would shadow mingw-w64's.
set(folvane_windows_headers ${CMAKE_CURRENT_BINARY_DIR}/windows_headers)
file(MAKE_DIRECTORY ${folvane_windows_headers})
foreach(header nlohmann/json.hpp unicode/uchar.h srchilite/sourcehighlight.h boost/regex.hpp)
  string(REPLACE "/" "_" variable "FOLVANE_HEADERS_OF_${header}")
  find_path(${variable} ${header})
  get_filename_component(folder ${header} DIRECTORY)
  file(CREATE_LINK ${${variable}}/${folder} ${folvane_windows_headers}/${folder} SYMBOLIC)
endforeach()
find_path(FOLVANE_HEADERS_OF_CMARK_GFM cmark-gfm.h)
file(GLOB cmark_headers ${FOLVANE_HEADERS_OF_CMARK_GFM}/cmark-gfm*.h)
foreach(header ${cmark_headers})
  get_filename_component(name ${header} NAME)
  file(CREATE_LINK ${header} ${folvane_windows_headers}/${name} SYMBOLIC)
endforeach()

set(folvane_windows_definitions)
foreach(target folvane_assets folvane_config folvane_bug_report folvane_renderer)
  get_target_property(definitions ${target} COMPILE_DEFINITIONS)
  if(definitions)
    list(TRANSFORM definitions PREPEND "-D")
    list(APPEND folvane_windows_definitions ${definitions})
  endif()
endforeach()

# The renderer's stages include each other by file name from their folders.
get_target_property(folvane_windows_renderer_dirs folvane_renderer INCLUDE_DIRECTORIES)
list(TRANSFORM folvane_windows_renderer_dirs PREPEND "-I")

foreach(source ${folvane_windows_sources})
  file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR} ${source})
  add_test(NAME windows_compile.${name}
    COMMAND ${FOLVANE_MINGW_CXX} -std=c++20 -fsyntax-only
      -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion -Werror
      -isystem ${folvane_windows_headers}
      -I${PROJECT_SOURCE_DIR}/src -I${PROJECT_SOURCE_DIR}/src/common
      ${folvane_windows_renderer_dirs} -I${PROJECT_SOURCE_DIR}/src/window
      ${folvane_windows_definitions} ${source})
endforeach()
