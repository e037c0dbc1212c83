# Installation layout and the two Debian packages built from the one tree:
#
#   cmake --build build --target package   ->   build/corvane_<version>_<arch>.deb
#                                              build/corvane-desktop_<version>_<arch>.deb
#
# corvane holds the service, corvanectl, corvane-reg and the unit (no Qt); corvane-desktop the
# desktop program with its menu and autostart entries. The programs share /usr/lib/corvane
# (their data files lie beside them); the settings hive and the history log are variable data
# in /var/lib/corvane, the log through CORVANE_HISTORY_LOG in the unit.

set(CORVANE_INSTALL_DIR /usr/lib/corvane)
set(corvane_pkg_dir ${CMAKE_SOURCE_DIR}/packaging)
set(corvane_pkg_build ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${corvane_pkg_build}/links)
set(corvane_package_service corvane)
set(corvane_package_desktop corvane-desktop)
set(corvane_doc_dir_service /usr/share/doc/${corvane_package_service})
set(corvane_doc_dir_desktop /usr/share/doc/${corvane_package_desktop})

# The package each program goes into: everything but the desktop program is headless.
set(corvane_component_CorvaneService service)
set(corvane_component_CorvaneHelper service)
set(corvane_component_corvane-reg service)
set(corvane_component_corvanectl service)
set(corvane_component_Corvane desktop)

# Programs. Only what exists is installed, so a partial tree still configures.
foreach(program CorvaneService CorvaneHelper Corvane corvane-reg corvanectl)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CORVANE_INSTALL_DIR}
            COMPONENT ${corvane_component_${program}}
            PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                        WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()

# The hardening Debian expects of shipped binaries: relocations read-only after start-up and
# fortified libc calls (these need optimisation, so not in Debug or sanitizer builds).
foreach(target CorvaneService CorvaneHelper Corvane corvane-reg corvanectl corvane_core corvane_protocol corvane_alerts corvane_platform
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

# Data beside the programs: the default carrier table (the service's) and the upload test page
# (the desktop program's).
foreach(data carriers.tsv:service corvane.html:desktop)
  string(REPLACE ":" ";" data ${data})
  list(GET data 0 file)
  list(GET data 1 component)
  if(EXISTS ${corvane_pkg_dir}/${file})
    install(FILES ${corvane_pkg_dir}/${file} DESTINATION ${CORVANE_INSTALL_DIR} COMPONENT ${component}
            PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  else()
    message(STATUS "packaging: ${file} not there yet; the package will lack it")
  endif()
endforeach()

# /usr/bin links for the programs people type; relative, as both lie in /usr.
foreach(link Corvane corvane-reg corvanectl)
  if(TARGET ${link})
    file(CREATE_LINK ../lib/corvane/${link} ${corvane_pkg_build}/links/${link} SYMBOLIC)
    install(FILES ${corvane_pkg_build}/links/${link} DESTINATION /usr/bin COMPONENT ${corvane_component_${link}})
  endif()
endforeach()

# The unit belongs to the package: administrators override it in /etc/systemd/system.
install(FILES ${corvane_pkg_dir}/CorvaneSvc.service DESTINATION /lib/systemd/system COMPONENT service
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# Rotation of the history log (a conffile: an administrator may keep more or fewer months).
install(FILES ${corvane_pkg_dir}/debian/logrotate DESTINATION /etc/logrotate.d RENAME corvane COMPONENT service
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# Bash completion for the administrator's tool.
if(TARGET corvanectl)
  install(FILES ${corvane_pkg_dir}/corvanectl.bash-completion
          DESTINATION /usr/share/bash-completion/completions RENAME corvanectl COMPONENT service
          PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()

# Desktop integration.
if(EXISTS ${corvane_pkg_dir}/corvane.svg)
  install(FILES ${corvane_pkg_dir}/corvane.svg DESTINATION /usr/share/icons/hicolor/scalable/apps
          COMPONENT desktop)
endif()
install(FILES ${corvane_pkg_dir}/corvane.desktop DESTINATION /usr/share/applications COMPONENT desktop)
install(FILES ${corvane_pkg_dir}/corvane-autostart.desktop DESTINATION /etc/xdg/autostart COMPONENT desktop)

# Manual pages, copyright, changelog and the documentation, as Debian expects them. Every
# package has its own copyright and changelog; the README and the guides with the screenshots
# they show go into corvane's folder, laid out as in the source tree so that their links work.
set(corvane_pages CorvaneService.8:service Corvane.1:desktop corvane-reg.1:service)
if(TARGET corvanectl)
  list(APPEND corvane_pages corvanectl.1:service)
endif()
foreach(entry IN LISTS corvane_pages)
  string(REPLACE ":" ";" entry ${entry})
  list(GET entry 0 page)
  list(GET entry 1 component)
  string(REGEX MATCH "[0-9]$" section ${page})
  configure_file(${corvane_pkg_dir}/debian/${page}.in ${corvane_pkg_build}/man/${page} @ONLY)
  list(APPEND corvane_gzip_inputs ${corvane_pkg_build}/man/${page})
  list(APPEND corvane_gzip_dest /usr/share/man/man${section})
  list(APPEND corvane_gzip_components ${component})
endforeach()
configure_file(${corvane_pkg_dir}/debian/changelog.in ${corvane_pkg_build}/changelog @ONLY)
foreach(component service desktop)
  list(APPEND corvane_gzip_inputs ${corvane_pkg_build}/changelog)
  list(APPEND corvane_gzip_dest ${corvane_doc_dir_${component}})
  list(APPEND corvane_gzip_components ${component})
endforeach()

# gzip -9n: no name and no time stamp in the header, so the packages are reproducible.
find_program(CORVANE_GZIP gzip REQUIRED)
foreach(input dest component IN ZIP_LISTS corvane_gzip_inputs corvane_gzip_dest corvane_gzip_components)
  if(NOT input IN_LIST corvane_gzip_made)
    list(APPEND corvane_gzip_made ${input})
    add_custom_command(OUTPUT ${input}.gz
      COMMAND ${CORVANE_GZIP} -9nfk ${input}
      DEPENDS ${input} VERBATIM)
    list(APPEND corvane_gzipped ${input}.gz)
  endif()
  install(FILES ${input}.gz DESTINATION ${dest} COMPONENT ${component}
          PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
add_custom_target(corvane_package_docs ALL DEPENDS ${corvane_gzipped})

foreach(component service desktop)
  install(FILES ${corvane_pkg_dir}/debian/copyright DESTINATION ${corvane_doc_dir_${component}}
          COMPONENT ${component})
endforeach()

# The README and the guides stay uncompressed so that their links to each other and to the
# screenshots work in a browser; only the screenshots they show are shipped.
set(corvane_guides README.md docs/user-guide.md docs/operations.md)
foreach(guide IN LISTS corvane_guides)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${guide})
  get_filename_component(guide_dir ${guide} DIRECTORY)
  install(FILES ${CMAKE_SOURCE_DIR}/${guide} DESTINATION ${corvane_doc_dir_service}/${guide_dir} COMPONENT service
          PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  file(READ ${CMAKE_SOURCE_DIR}/${guide} text)
  # Markdown links and the pictures' src and srcset alike (scheme and scale variants).
  string(REGEX MATCHALL "[a-z/.-]*screenshots/[A-Za-z0-9.@-]+\\.png" links "${text}")
  foreach(link IN LISTS links)
    get_filename_component(shot ${CMAKE_SOURCE_DIR}/${guide_dir}/${link} ABSOLUTE)
    list(APPEND corvane_screenshots ${shot})
  endforeach()
endforeach()
list(REMOVE_DUPLICATES corvane_screenshots)
foreach(shot IN LISTS corvane_screenshots)
  if(EXISTS ${shot})
    install(FILES ${shot} DESTINATION ${corvane_doc_dir_service}/docs/screenshots COMPONENT service
            PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
endforeach()

foreach(component service desktop)
  if(EXISTS ${corvane_pkg_dir}/debian/${component}.lintian-overrides)
    install(FILES ${corvane_pkg_dir}/debian/${component}.lintian-overrides
            DESTINATION /usr/share/lintian/overrides RENAME ${corvane_package_${component}} COMPONENT ${component})
  endif()
endforeach()

# The Debian packages.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Corvane")
set(CPACK_PACKAGE_CONTACT "Corvane Maintainers <maintainers@corvane.example>")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL service desktop)
set(CPACK_COMPONENT_DESKTOP_DEPENDS service)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)  # corvane-desktop: corvane (= this version)
set(CPACK_DEBIAN_SERVICE_PACKAGE_NAME ${corvane_package_service})
set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME ${corvane_package_desktop})
set(CPACK_DEBIAN_SERVICE_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_DESKTOP_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://corvane.example/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# CPack puts the summary first and indents these lines itself; an empty line separates
# paragraphs.
set(CPACK_DEBIAN_SERVICE_DESCRIPTION "watches the public IP address and alerts on changes
Corvane asks a lookup page for the computer's public IP address when it
starts and every 30 minutes. When the address changes it sends an email alert
and a text message through the carrier's email-to-SMS gateway, and appends a
line to its history log.

This package holds the service (run by systemd as CorvaneSvc under its own
system user), the corvanectl and corvane-reg administration tools and the
documentation. It needs no graphical libraries; the desktop program is in
corvane-desktop.")
set(CPACK_DEBIAN_DESKTOP_DESCRIPTION "desktop program and tray icon for the Corvane IP watcher
Corvane watches the computer's public IP address and alerts on changes. This
package holds its desktop program: the tray icon, the settings of the email
and text-message alerts, test messages, and the history of address changes,
which it shows, clears and prints.")
set(CPACK_DEBIAN_DESKTOP_PACKAGE_SECTION net)
# Beyond the linked libraries: the maintainer scripts use addgroup and adduser; mail over TLS verifies
# certificates; the desktop program draws its SVG icons through Qt's SVG plugins.
set(CPACK_DEBIAN_SERVICE_PACKAGE_DEPENDS "adduser, ca-certificates")
set(CPACK_DEBIAN_SERVICE_PACKAGE_SUGGESTS "logrotate, ${corvane_package_desktop}")
set(CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS "libqt6svg6, qt6-wayland")
set(CPACK_DEBIAN_DESKTOP_PACKAGE_RECOMMENDS "adwaita-icon-theme")
# Up to 1.0 one package "corvane" held the desktop program's files too (its menu and autostart
# entries, icon and manual page): corvane-desktop takes them over.
set(corvane_split_version 1.1.0.0)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_BREAKS "${corvane_package_service} (<< ${corvane_split_version})")
set(CPACK_DEBIAN_DESKTOP_PACKAGE_REPLACES "${corvane_package_service} (<< ${corvane_split_version})")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_PACKAGING_INSTALL_PREFIX /)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})

# Files under /etc belong to the administrator: dpkg keeps their edits. Each package has its
# own folder of maintainer scripts under packaging/debian.
file(MAKE_DIRECTORY ${corvane_pkg_build}/service ${corvane_pkg_build}/desktop)
file(WRITE ${corvane_pkg_build}/service/conffiles "/etc/logrotate.d/corvane\n")
file(WRITE ${corvane_pkg_build}/desktop/conffiles "/etc/xdg/autostart/corvane-autostart.desktop\n")
# The prerm of both packages comes from one text: what each ends on removal.
set(corvane_prerm_what_service "the service")
set(corvane_prerm_remove_service [=[
        if [ -d /run/systemd/system ]; then
            deb-systemd-invoke stop CorvaneSvc.service >/dev/null || true
        fi
        # Copies started by hand (CONSOLE, or where systemd does not run).
        end_program "$APP_DIR/CorvaneService"]=])
set(corvane_prerm_what_desktop "the desktop programs")
set(corvane_prerm_remove_desktop [=[
        # Every session's copy, whose program is about to vanish (it quits with 0 on SIGTERM).
        end_program "$APP_DIR/Corvane"]=])
set(corvane_scripts_service postinst postrm)
set(corvane_scripts_desktop postinst)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${corvane_pkg_dir}/debian/prerm.in)
foreach(component service desktop)
  string(TOUPPER ${component} upper)
  set(CPACK_DEBIAN_${upper}_PACKAGE_CONTROL_EXTRA ${corvane_pkg_build}/${component}/conffiles)
  set(prerm_what ${corvane_prerm_what_${component}})
  set(prerm_remove ${corvane_prerm_remove_${component}})
  configure_file(${corvane_pkg_dir}/debian/prerm.in ${corvane_pkg_build}/${component}/prerm @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
  list(APPEND CPACK_DEBIAN_${upper}_PACKAGE_CONTROL_EXTRA ${corvane_pkg_build}/${component}/prerm)
  foreach(script IN LISTS corvane_scripts_${component})
    set(source ${corvane_pkg_dir}/debian/${component}.${script})
    # Copied when CMake configures (an edit of a script configures again), with the version of
    # the split filled in.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    configure_file(${source} ${corvane_pkg_build}/${component}/${script} @ONLY
                   FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                    WORLD_READ WORLD_EXECUTE)
    list(APPEND CPACK_DEBIAN_${upper}_PACKAGE_CONTROL_EXTRA ${corvane_pkg_build}/${component}/${script})
  endforeach()
endforeach()

include(CPack)
