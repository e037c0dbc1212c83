# Installation layout and the Debian package.
#
#   cmake --build build --target package   ->   build/corvane_<version>_<arch>.deb
#
# The programs and the history log share /opt/corvane (the log lives beside the programs);
# the settings hive lives in /var/lib/corvane, created by the maintainer scripts.

set(CORVANE_INSTALL_DIR /opt/corvane)
set(corvane_pkg_dir ${CMAKE_SOURCE_DIR}/packaging)
set(corvane_pkg_build ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${corvane_pkg_build}/links)

# Programs. Only what exists is installed, so a partial tree still configures.
foreach(program CorvaneService Corvane corvane-reg corvanectl)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CORVANE_INSTALL_DIR}
            PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                        WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()

# The hardening Debian expects of shipped binaries: relocations read-only after start-up and
# fortified libc calls (these need optimisation, so not in Debug or sanitizer builds).
foreach(target CorvaneService Corvane corvane-reg corvanectl corvane_common corvane_platform
               corvane_service_core corvane_desktop)
  if(TARGET ${target})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_link_options(${target} PRIVATE LINKER:-z,relro LINKER:-z,now)
    endif()
    if(NOT CORVANE_SANITIZE AND NOT CORVANE_FUZZ)
      target_compile_definitions(${target} PRIVATE
        $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
    endif()
  endif()
endforeach()

# Data beside the programs: the default carrier table and the upload test page.
foreach(data carriers.tsv corvane.html)
  if(EXISTS ${corvane_pkg_dir}/${data})
    install(FILES ${corvane_pkg_dir}/${data} DESTINATION ${CORVANE_INSTALL_DIR}
            PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  else()
    message(STATUS "packaging: ${data} not there yet; the package will lack it")
  endif()
endforeach()

# /usr/bin links for the two programs people type. Absolute, as they cross top-level folders.
foreach(link Corvane corvane-reg corvanectl)
  if(TARGET ${link})
    file(CREATE_LINK ${CORVANE_INSTALL_DIR}/${link} ${corvane_pkg_build}/links/${link} SYMBOLIC)
    install(FILES ${corvane_pkg_build}/links/${link} DESTINATION /usr/bin)
  endif()
endforeach()

# The unit belongs to the package: administrators override it in /etc/systemd/system.
install(FILES ${corvane_pkg_dir}/CorvaneSvc.service DESTINATION /lib/systemd/system
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# Bash completion for the administrator's tool.
if(TARGET corvanectl)
  install(FILES ${corvane_pkg_dir}/corvanectl.bash-completion
          DESTINATION /usr/share/bash-completion/completions RENAME corvanectl
          PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()

# Desktop integration.
if(EXISTS ${corvane_pkg_dir}/corvane.svg)
  install(FILES ${corvane_pkg_dir}/corvane.svg DESTINATION /usr/share/icons/hicolor/scalable/apps)
endif()
install(FILES ${corvane_pkg_dir}/corvane.desktop DESTINATION /usr/share/applications)
install(FILES ${corvane_pkg_dir}/corvane-autostart.desktop DESTINATION /etc/xdg/autostart)

# Manual pages, copyright, changelog and the lint overrides, as Debian expects them.
set(corvane_doc_dir /usr/share/doc/corvane)
set(corvane_pages CorvaneService.8 Corvane.1 corvane-reg.1)
if(TARGET corvanectl)
  list(APPEND corvane_pages corvanectl.1)
endif()
foreach(page IN LISTS corvane_pages)
  string(REGEX MATCH "[0-9]$" section ${page})
  configure_file(${corvane_pkg_dir}/debian/${page}.in ${corvane_pkg_build}/man/${page} @ONLY)
  list(APPEND corvane_gzip_inputs ${corvane_pkg_build}/man/${page})
  list(APPEND corvane_gzip_dest /usr/share/man/man${section})
endforeach()
configure_file(${corvane_pkg_dir}/debian/changelog.in ${corvane_pkg_build}/changelog @ONLY)
list(APPEND corvane_gzip_inputs ${corvane_pkg_build}/changelog)
list(APPEND corvane_gzip_dest ${corvane_doc_dir})
configure_file(${CMAKE_SOURCE_DIR}/README.md ${corvane_pkg_build}/README.md COPYONLY)
list(APPEND corvane_gzip_inputs ${corvane_pkg_build}/README.md)
list(APPEND corvane_gzip_dest ${corvane_doc_dir})

# gzip -9n: no name and no time stamp in the header, so the package is reproducible.
find_program(CORVANE_GZIP gzip REQUIRED)
foreach(input dest IN ZIP_LISTS corvane_gzip_inputs corvane_gzip_dest)
  add_custom_command(OUTPUT ${input}.gz
    COMMAND ${CORVANE_GZIP} -9nfk ${input}
    DEPENDS ${input} VERBATIM)
  list(APPEND corvane_gzipped ${input}.gz)
  install(FILES ${input}.gz DESTINATION ${dest}
          PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
add_custom_target(corvane_package_docs ALL DEPENDS ${corvane_gzipped})

install(FILES ${corvane_pkg_dir}/debian/copyright DESTINATION ${corvane_doc_dir})
install(FILES ${corvane_pkg_dir}/debian/lintian-overrides
        DESTINATION /usr/share/lintian/overrides RENAME corvane)

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Corvane")
set(CPACK_PACKAGE_CONTACT "Corvane Maintainers <maintainers@corvane.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "watches the public IP address and alerts on changes")
# CPack puts the summary first and indents these lines itself; an empty line separates
# paragraphs.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Corvane asks a lookup page for the computer's public IP address when it
starts and every 30 minutes. When the address changes it sends an email alert
and a text message through the carrier's email-to-SMS gateway, and appends a
line to its history log.

The package holds the service (run by systemd as CorvaneSvc under its own
system user), the desktop program with its tray icon, and the corvane-reg
administration tool.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://corvane.example/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beyond the linked libraries: the maintainer scripts use addgroup and adduser; mail over TLS verifies
# certificates; the desktop program draws its SVG icons through Qt's SVG plugins.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser, ca-certificates")
if(TARGET Corvane)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libqt6svg6, qt6-wayland")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "adwaita-icon-theme")
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_PACKAGING_INSTALL_PREFIX /)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})

# Files under /etc belong to the administrator: dpkg keeps their edits.
file(WRITE ${corvane_pkg_build}/conffiles "/etc/xdg/autostart/corvane-autostart.desktop\n")
foreach(script postinst prerm postrm)
  # Copied when CMake configures: an edit of a script configures again.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${corvane_pkg_dir}/debian/${script})
  file(COPY ${corvane_pkg_dir}/debian/${script} DESTINATION ${corvane_pkg_build}
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                        WORLD_READ WORLD_EXECUTE)
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${corvane_pkg_build}/conffiles
    ${corvane_pkg_build}/postinst
    ${corvane_pkg_build}/prerm
    ${corvane_pkg_build}/postrm)

include(CPack)
