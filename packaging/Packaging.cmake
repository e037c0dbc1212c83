# Installation layout, and what each Debian package holds: the component "service" is the
# package corvane (the service, corvanectl, corvane-reg and the unit; no Qt), "desktop" is
# corvane-desktop (the desktop program with its menu and autostart entries, its guide).
# debian/rules installs each component into its package; dpkg-buildpackage builds both. The programs share /usr/lib/corvane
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

# The unit belongs to the package: administrators override it in /etc/systemd/system. Its
# socket, where there is one, goes with it.
foreach(unit CorvaneSvc.service CorvaneSvc.socket)
  if(EXISTS ${corvane_pkg_dir}/${unit})
    install(FILES ${corvane_pkg_dir}/${unit} DESTINATION /lib/systemd/system COMPONENT service
            PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
endforeach()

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
install(FILES ${corvane_pkg_dir}/corvane-tray.desktop DESTINATION /etc/xdg/autostart COMPONENT desktop)
install(FILES ${corvane_pkg_dir}/example.corvane.Corvane.metainfo.xml DESTINATION /usr/share/metainfo
        COMPONENT desktop)

# Manual pages (debhelper compresses them).
set(corvane_pages CorvaneService.8:service Corvane.1:desktop corvane-reg.1:service)
if(TARGET corvanectl)
  list(APPEND corvane_pages corvanectl.1:service)
endif()
# The DNS providers' names for the pages' lists, read from the registry's files.
file(GLOB corvane_provider_files ${CMAKE_SOURCE_DIR}/src/providers/*.cpp)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${corvane_provider_files})
set(corvane_provider_names "")
foreach(file IN LISTS corvane_provider_files)
  file(STRINGS ${file} lines REGEX "^    \\.name = \"[a-z0-9]+\",")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^    \\.name = \"([a-z0-9]+)\",.*" "\\1" name "${line}")
    list(APPEND corvane_provider_names ${name})
  endforeach()
endforeach()
list(SORT corvane_provider_names)
list(TRANSFORM corvane_provider_names PREPEND "\\fB")
list(TRANSFORM corvane_provider_names APPEND "\\fR")
list(JOIN corvane_provider_names ", " CORVANE_DNS_PROTOCOLS)
foreach(entry IN LISTS corvane_pages)
  string(REPLACE ":" ";" entry ${entry})
  list(GET entry 0 page)
  list(GET entry 1 component)
  string(REGEX MATCH "[0-9]$" section ${page})
  configure_file(${corvane_pkg_dir}/man/${page}.in ${corvane_pkg_build}/man/${page} @ONLY)
  install(FILES ${corvane_pkg_build}/man/${page} DESTINATION /usr/share/man/man${section}
          COMPONENT ${component})
endforeach()

# The administrator's documents go with the service (compressed as debhelper does); the user
# guide goes with the desktop program, beside only the screenshots it shows.
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/operations.md
        DESTINATION ${corvane_doc_dir_service} COMPONENT service)
set(corvane_guide ${CMAKE_SOURCE_DIR}/docs/user-guide.md)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${corvane_guide})
install(FILES ${corvane_guide} DESTINATION ${corvane_doc_dir_desktop} COMPONENT desktop)
file(READ ${corvane_guide} text)
# Markdown links and the pictures' src and srcset alike (scheme and scale variants).
string(REGEX MATCHALL "screenshots/[A-Za-z0-9.@-]+\\.png" links "${text}")
list(REMOVE_DUPLICATES links)
foreach(link IN LISTS links)
  if(EXISTS ${CMAKE_SOURCE_DIR}/docs/${link})
    install(FILES ${CMAKE_SOURCE_DIR}/docs/${link} DESTINATION ${corvane_doc_dir_desktop}/screenshots
            COMPONENT desktop)
  endif()
endforeach()
