# Installation and the two Debian packages. Included last by the top CMakeLists.txt.
#
#   cmake --install build --prefix /usr/local     # or: scripts/package (two .deb files)
#
# Two components, one package each:
# - plugin (package nimbrel): the plug-in, its manual page and the completion of "corvane nb",
#   for any corvane host. The plug-in is not a command of its own: it goes to lib/nimbrel/,
#   where a host's plug-in folder can link to it.
# - emulator (package nimbrel-emulator): nb-emulator and the stand-in corvane host, with the
#   host's system plug-in folder lib/corvane/plugins/ holding a link to the plug-in. Only for
#   trying the plug-in without an account or without the real host.
#
# The executables are installed stripped; their debug information is split off into
# build/debug/*.debug (found by gdb through the debug link) and not shipped.

# The packages' folders are 0755 whatever the builder's umask (a user's is often 002): those the
# install rules make and those CPack makes above them.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                                WORLD_READ WORLD_EXECUTE)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})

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

set(NB_PLUGIN_DIR ${CMAKE_INSTALL_LIBDIR}/nimbrel)
install(PROGRAMS ${NB_STRIPPED}/nimbrel DESTINATION ${NB_PLUGIN_DIR} COMPONENT plugin)
install(FILES ${CMAKE_BINARY_DIR}/share/man/man1/nimbrel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT plugin)
install(FILES ${CMAKE_BINARY_DIR}/share/bash-completion/completions/corvane
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT plugin)
install(FILES ${CMAKE_BINARY_DIR}/share/zsh/vendor-completions/_corvane
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions COMPONENT plugin)

install(PROGRAMS ${NB_STRIPPED}/corvane ${NB_STRIPPED}/nb-emulator DESTINATION ${CMAKE_INSTALL_BINDIR}
        COMPONENT emulator)
install(FILES ${CMAKE_BINARY_DIR}/share/man/man1/corvane.1.gz ${CMAKE_BINARY_DIR}/share/man/man1/nb-emulator.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT emulator)
# The stand-in host finds the plug-in in its system plug-in folder, beside its bin/ folder
# (tools/corvane); the link is relative so that it holds under any prefix.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/install-links)
file(CREATE_LINK ../../nimbrel/nimbrel ${CMAKE_BINARY_DIR}/install-links/nimbrel SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/install-links/nimbrel DESTINATION ${CMAKE_INSTALL_LIBDIR}/corvane/plugins
        COMPONENT emulator)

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
set(NB_DOC_FILES)
foreach(package nimbrel nimbrel-emulator)
  file(MAKE_DIRECTORY ${NB_DOC}/${package})
  file(WRITE ${NB_DOC}/${package}/changelog
       "${package} (${PROJECT_VERSION}) unstable; urgency=medium\n\n  * Built from the project's tree.\n\n"
       " -- The nimbrel developers <nimbrel-dev@nimbrel.net>  Tue, 15 Dec 2026 00:00:00 +0000\n")
  add_custom_command(
    OUTPUT ${NB_DOC}/${package}/changelog.gz
    COMMAND gzip -9nkf ${NB_DOC}/${package}/changelog
    DEPENDS ${NB_DOC}/${package}/changelog
    VERBATIM)
  list(APPEND NB_DOC_FILES ${NB_DOC}/${package}/changelog.gz)
endforeach()
add_custom_target(debian-doc ALL DEPENDS ${NB_DOC_FILES})
install(FILES ${NB_DOC}/copyright ${NB_DOC}/nimbrel/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/nimbrel
        COMPONENT plugin)
install(FILES ${NB_DOC}/copyright ${NB_DOC}/nimbrel-emulator/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/nimbrel-emulator COMPONENT emulator)

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL plugin emulator)
set(CPACK_PACKAGE_NAME nimbrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The nimbrel developers <nimbrel-dev@nimbrel.net>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES OFF)  # stripped above, with the debug link kept

set(CPACK_DEBIAN_PLUGIN_PACKAGE_NAME nimbrel)
# dpkg-shlibdeps finds what the plug-in links. libcurl is opened on the first request
# (src/sdk/curl_loader), so the package names it itself, at the oldest release that has all the
# code uses: CURLOPT_PROTOCOLS_STR and CURLOPT_REDIR_PROTOCOLS_STR came with 7.85.0.
set(CPACK_DEBIAN_PLUGIN_PACKAGE_DEPENDS "libcurl4 (>= 7.85.0)")
set(CPACK_DEBIAN_PLUGIN_PACKAGE_SUGGESTS "bash-completion")
# The summary, then the long description; its lines are separated as Debian's control file
# wants them. One string: a CMake list would be joined with ";".
set(CPACK_COMPONENT_PLUGIN_DESCRIPTION
    "cloud commands of the Nimbrel API for the corvane command-line host
A plug-in that adds the namespace nb to the corvane host: its commands manage
the virtual servers, images, DNS records and API credentials of a Nimbrel
cloud account over HTTPS (REST with JSON, or XML-RPC).
.
The plug-in is installed as /usr/lib/nimbrel/nimbrel: link it into the host's
plug-in folder to use it. The package nimbrel-emulator has a local stand-in for
the API and a minimal host to try it.")

set(CPACK_DEBIAN_EMULATOR_PACKAGE_NAME nimbrel-emulator)
set(CPACK_DEBIAN_EMULATOR_PACKAGE_DEPENDS "nimbrel (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_EMULATOR_DESCRIPTION
    "local Nimbrel API emulator and minimal corvane host to try nimbrel
nb-emulator serves the Nimbrel API (REST and XML-RPC) on this machine from a
seeded account, and corvane is a minimal stand-in for the corvane host that
starts the nimbrel plug-in, so that its commands can be tried without an
account. Do not install it beside the real corvane host: both are corvane.")
include(CPack)
