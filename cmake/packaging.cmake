# Installation and the Debian package. Included last by the top CMakeLists.txt.
#
#   cmake --install build --prefix /usr/local     # or: scripts/package (a .deb in build/package)
#
# The executables are installed stripped; their debug information is split off into
# build/debug/*.debug (found by gdb through the debug link) and not shipped.
include(GNUInstallDirs)
# Installing (and so cpack) takes what was built; it does not build the tests first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(NB_STRIPPED ${CMAKE_BINARY_DIR}/stripped)
set(NB_DEBUG ${CMAKE_BINARY_DIR}/debug)
set(NB_STRIPPED_FILES)
foreach(target nimbrel corvane nb-emulator)
  add_custom_command(
    OUTPUT ${NB_STRIPPED}/${target} ${NB_DEBUG}/${target}.debug
    COMMAND ${CMAKE_COMMAND} -E make_directory ${NB_STRIPPED} ${NB_DEBUG}
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> ${NB_DEBUG}/${target}.debug
    COMMAND ${CMAKE_STRIP} --strip-unneeded --remove-section=.comment --remove-section=.note -o ${NB_STRIPPED}/${target}
            $<TARGET_FILE:${target}>
    COMMAND ${CMAKE_OBJCOPY} --add-gnu-debuglink=${NB_DEBUG}/${target}.debug ${NB_STRIPPED}/${target}
    DEPENDS ${target}
    COMMENT "Stripping ${target}, debug information to debug/${target}.debug"
    VERBATIM)
  list(APPEND NB_STRIPPED_FILES ${NB_STRIPPED}/${target})
endforeach()
add_custom_target(stripped ALL DEPENDS ${NB_STRIPPED_FILES})

# Manual pages are installed compressed, as Debian's man expects them.
set(NB_MAN_GZ)
foreach(page nimbrel.1 corvane.1 nb-emulator.1)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/share/man/man1/${page}.gz
    COMMAND gzip -9nkf ${CMAKE_BINARY_DIR}/share/man/man1/${page}
    DEPENDS ${CMAKE_BINARY_DIR}/share/man/man1/${page} docs
    VERBATIM)
  list(APPEND NB_MAN_GZ ${CMAKE_BINARY_DIR}/share/man/man1/${page}.gz)
endforeach()
add_custom_target(manpages ALL DEPENDS ${NB_MAN_GZ})

install(PROGRAMS ${NB_STRIPPED_FILES} DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${NB_MAN_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/share/bash-completion/completions/corvane
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${CMAKE_BINARY_DIR}/share/zsh/vendor-completions/_corvane
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)

# Debian wants the licence as doc/<package>/copyright and a compressed changelog there.
set(NB_DOC ${CMAKE_BINARY_DIR}/doc)
file(MAKE_DIRECTORY ${NB_DOC})
file(READ ${CMAKE_SOURCE_DIR}/LICENSE NB_LICENSE_TEXT)
file(WRITE ${NB_DOC}/copyright
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: nimbrel\n\nFiles: *\nCopyright: 2026 The nimbrel developers\nLicense: MIT\n\n"
     "License: MIT\n")
string(REGEX REPLACE "^MIT License\n\n[^\n]*\n\n" "" NB_LICENSE_BODY "${NB_LICENSE_TEXT}")
string(REGEX REPLACE "\n\n" "\n.\n" NB_LICENSE_BODY "${NB_LICENSE_BODY}")
string(REGEX REPLACE "\n([^\n])" "\n \\1" NB_LICENSE_BODY " ${NB_LICENSE_BODY}")
file(APPEND ${NB_DOC}/copyright "${NB_LICENSE_BODY}")
file(WRITE ${NB_DOC}/changelog
     "nimbrel (${PROJECT_VERSION}) unstable; urgency=medium\n\n  * Built from the project's tree.\n\n"
     " -- The nimbrel developers <nimbrel-dev@nimbrel.net>  Tue, 15 Dec 2026 00:00:00 +0000\n")
add_custom_command(
  OUTPUT ${NB_DOC}/changelog.gz
  COMMAND gzip -9nkf ${NB_DOC}/changelog
  DEPENDS ${NB_DOC}/changelog
  VERBATIM)
add_custom_target(debian-doc ALL DEPENDS ${NB_DOC}/changelog.gz)
install(FILES ${NB_DOC}/copyright ${NB_DOC}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/nimbrel)

# nimbrel opens libcurl and libsimdjson with dlopen(), so neither ldd nor dpkg-shlibdeps sees
# them: the package names them itself, at the versions this build was made with. libsimdjson's
# file name comes from its CMake target (the loader opens the same one); libcurl's is read from
# its loader's kFileName.
function(nb_runtime_dependency soname out)
  execute_process(COMMAND dpkg-query -S "*/${soname}" OUTPUT_VARIABLE owner RESULT_VARIABLE failed
                  ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(failed OR owner STREQUAL "")
    message(WARNING "No installed package holds ${soname}; the package will not depend on it")
    return()
  endif()
  string(REGEX MATCH "^[^:,]+(:[a-z0-9]+)?" package "${owner}")
  execute_process(COMMAND dpkg-query -W -f=\${Version} ${package} OUTPUT_VARIABLE version
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REGEX REPLACE ":[a-z0-9]+$" "" name "${package}")
  string(REGEX REPLACE "-[^-]*$" "" upstream "${version}")
  set(${out} "${name} (>= ${upstream})" PARENT_SCOPE)
endfunction()
file(STRINGS ${CMAKE_SOURCE_DIR}/src/sdk/curl_loader/curl_loader.cpp NB_CURL_FILE_NAME REGEX "kFileName = \"[^\"]+\"")
string(REGEX MATCH "kFileName = \"([^\"]+)\"" ignored "${NB_CURL_FILE_NAME}")
if(NOT CMAKE_MATCH_1)
  message(FATAL_ERROR "cannot read libcurl's file name from src/sdk/curl_loader/curl_loader.cpp")
endif()
nb_runtime_dependency(${CMAKE_MATCH_1} NB_CURL_DEPENDENCY)
nb_runtime_dependency(${NB_SIMDJSON_SONAME} NB_SIMDJSON_DEPENDENCY)
set(NB_RUNTIME_DEPENDENCIES ${NB_CURL_DEPENDENCY} ${NB_SIMDJSON_DEPENDENCY})
list(JOIN NB_RUNTIME_DEPENDENCIES ", " NB_RUNTIME_DEPENDENCIES)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME nimbrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The nimbrel developers <nimbrel-dev@nimbrel.net>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "cloud commands of the Nimbrel API for the corvane command-line host")
# The first line follows the summary; lines are separated as Debian's control file wants them.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "A plug-in that adds the namespace nb to the corvane host: its commands manage\n"
    "the virtual servers, images, DNS records and API credentials of a Nimbrel\n"
    "cloud account over HTTPS (REST with JSON, or XML-RPC).\n"
    ".\n"
    "The package also holds a minimal corvane host and nb-emulator, a local\n"
    "stand-in for the Nimbrel API, to try the commands without an account.")
set(CPACK_PACKAGE_FILE_NAME nimbrel_${PROJECT_VERSION}_amd64)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${NB_RUNTIME_DEPENDENCIES}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES OFF)  # stripped above, with the debug link kept
include(CPack)
