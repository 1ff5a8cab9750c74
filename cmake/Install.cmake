# What `cmake --install` puts under the prefix, and the Debian package that
# cpack builds from it (scripts/package): the program, its desktop entry, its
# icon in the hicolor theme, the MIME type of its data files and its AppStream
# metainfo.
set(ZORBEL_APP_ID example.zorbel.Zorbel)
set(desktop_dir ${PROJECT_SOURCE_DIR}/resources/desktop)
# The PNG sizes of the icon, rendered from icons/zorbel.svg by icons/render.
set(ZORBEL_ICON_SIZES 16 24 32 48 64 128 256)

# The install writes its list of installed files into the build folder last
# (install_manifest.txt). Run as root from a user's build folder, as the
# README shows, it would leave that list owned by root, and the user's next
# install into a prefix of theirs (scripts/package's cpack, the install
# tests) could not write it. So first the list is made, or given back, as the
# folder's owner's: root writes it afterwards into the file as it is, and
# the owner keeps it. A list the owner cannot write (left by an earlier
# install as root) is removed by the owner, whose folder it lies in.
set(code [[
if(CMAKE_INSTALL_COMPONENT)
  set(zorbel_manifest "install_manifest_${CMAKE_INSTALL_COMPONENT}.txt")
else()
  set(zorbel_manifest "install_manifest.txt")
endif()
set(zorbel_manifest "@PROJECT_BINARY_DIR@/${zorbel_manifest}")
execute_process(COMMAND test -w "${zorbel_manifest}" RESULT_VARIABLE zorbel_unwritable)
if(EXISTS "${zorbel_manifest}" AND zorbel_unwritable)
  file(REMOVE "${zorbel_manifest}")
endif()
if(NOT EXISTS "${zorbel_manifest}")
  file(TOUCH "${zorbel_manifest}")
endif()
execute_process(COMMAND chown "--reference=@PROJECT_BINARY_DIR@" "${zorbel_manifest}" OUTPUT_QUIET ERROR_QUIET)
]])
string(CONFIGURE "${code}" code @ONLY)
install(CODE "${code}")
install(TARGETS zorbel RUNTIME DESTINATION bin)
# A stripped program (the package's) loses the compiler's notes too, as
# Debian's own packages do.
install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/zorbel\" COMMAND_ERROR_IS_FATAL ANY)
endif()")
install(FILES ${desktop_dir}/${ZORBEL_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${desktop_dir}/${ZORBEL_APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${desktop_dir}/zorbel.xml DESTINATION share/mime/packages)
install(FILES ${desktop_dir}/icons/zorbel.svg DESTINATION share/icons/hicolor/scalable/apps)
foreach(size ${ZORBEL_ICON_SIZES})
  install(FILES ${desktop_dir}/icons/zorbel-${size}.png
    DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME zorbel.png)
endforeach()

# Installed into a real prefix, the desktop's MIME and menu caches are
# rebuilt there, so that a ".den" file is the program's type at once (as the
# package's triggers do on the user's machine). Not into a staging folder
# (DESTDIR, as cpack and packagers install): caches written there would ship
# in the package as files of other packages.
install(CODE [[
if("$ENV{DESTDIR}" STREQUAL "")
  foreach(step "update-mime-database;mime" "update-desktop-database;applications")
    list(GET step 0 tool)
    list(GET step 1 folder)
    set(folder "${CMAKE_INSTALL_PREFIX}/share/${folder}")
    find_program(zorbel_tool_${tool} ${tool})
    if(NOT zorbel_tool_${tool})
      message(STATUS "${tool} not found: run \"${tool} ${folder}\" once it is installed, "
                     "so that .den files get the program's type")
      continue()
    endif()
    execute_process(COMMAND "${zorbel_tool_${tool}}" "${folder}" RESULT_VARIABLE rc OUTPUT_QUIET)
    if(rc EQUAL 0)
      message(STATUS "Refreshed: ${folder}")
    else()
      message(WARNING "\"${tool} ${folder}\" failed (${rc}): run it again, so that .den files get "
                      "the program's type")
    endif()
  endforeach()
endif()
]])

# The manual page, and the copyright and changelog files where Debian keeps a
# package's own; the compressed ones as Debian's tools compress them (gzip -9n:
# no name or time inside, so the same text gives the same bytes).
set(package_dir ${PROJECT_SOURCE_DIR}/resources/package)
foreach(doc zorbel.1 changelog)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/${doc}.gz
    COMMAND gzip -9nc ${package_dir}/${doc} > ${PROJECT_BINARY_DIR}/${doc}.gz
    DEPENDS ${package_dir}/${doc} VERBATIM)
endforeach()
add_custom_target(zorbel_docs DEPENDS ${PROJECT_BINARY_DIR}/zorbel.1.gz ${PROJECT_BINARY_DIR}/changelog.gz)
add_dependencies(zorbel zorbel_docs) # building the program alone (scripts/run, scripts/package) makes them too
install(FILES ${PROJECT_BINARY_DIR}/zorbel.1.gz DESTINATION share/man/man1)
install(FILES ${package_dir}/copyright ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION share/doc/zorbel)

# Lintian reports what AppStream's validator warns of: from AppStream 1.0
# (Debian 13) that the metainfo has no homepage link, which the program,
# having no web page, cannot give; the package then says so in an override.
# An older AppStream warns of nothing here, and lintian would report the
# override as unused, so none is shipped with it. Asked when packaging, of
# the AppStream that lintian beside the packaging uses. The override is the
# package's alone: a script that cpack runs in its staging install
# (CPACK_INSTALL_SCRIPTS, under the package's prefix), never `cmake
# --install`, which would leave a lintian file of no package under its prefix.
set(ZORBEL_LINTIAN_OVERRIDES ${package_dir}/lintian-overrides)
set(code [[
find_program(zorbel_appstreamcli appstreamcli)
if(zorbel_appstreamcli)
  execute_process(COMMAND "${zorbel_appstreamcli}" --version OUTPUT_VARIABLE version ERROR_QUIET)
  string(REGEX MATCH "[0-9]+\\.[0-9]+" version "${version}")
  if(version VERSION_GREATER_EQUAL 1.0)
    file(INSTALL DESTINATION "${CPACK_PACKAGING_INSTALL_PREFIX}/share/lintian/overrides" TYPE FILE
         FILES "@ZORBEL_LINTIAN_OVERRIDES@" RENAME zorbel)
  endif()
endif()
]])
string(CONFIGURE "${code}" code @ONLY)
file(WRITE ${PROJECT_BINARY_DIR}/PackageOnly.cmake "${code}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zorbel)
set(CPACK_PACKAGE_VENDOR Ventaro)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "household money program")
# Lines of at most 80 columns, as Debian's tools show them.
set(CPACK_PACKAGE_DESCRIPTION
  "Zorbel keeps a household's money: accounts in several currencies, expenses,\nincomes and transfers in a tree of categories, planned and realised operations,\npeople, firms, a diary with reminders, analyses with charts, printed reports\nand exports. Its windows speak Russian.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_SCRIPTS ${PROJECT_BINARY_DIR}/PackageOnly.cmake)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Ventaro <author@zorbel.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# Depends: the shared libraries' packages (dpkg-shlibdeps), and what the
# program loads without linking it: Qt's window system plugins, the fonts
# the report layouts measure with, Qt's Russian translations.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-liberation2, qt6-translations-l10n")
# No maintainer scripts: the triggers of desktop-file-utils, shared-mime-info
# and the icon cache refresh the menu, the MIME database and the icons.
include(CPack)

if(ZORBEL_TESTS)
  string(REPLACE ";" " " icon_sizes "${ZORBEL_ICON_SIZES}")
  # The installed files pass the desktop's validators; the package lists them
  # and its dependencies.
  add_test(NAME install_files
    COMMAND ${CMAKE_COMMAND} -E env "ZORBEL_ICON_SIZES=${icon_sizes}" ZORBEL_APP_ID=${ZORBEL_APP_ID}
            bash ${PROJECT_SOURCE_DIR}/tests/install/check-install.sh ${PROJECT_BINARY_DIR})
  add_test(NAME install_package
    COMMAND ${CMAKE_COMMAND} -E env ZORBEL_APP_ID=${ZORBEL_APP_ID} ZORBEL_HARDENED=${ZORBEL_HARDENED}
            bash ${PROJECT_SOURCE_DIR}/tests/install/check-package.sh ${PROJECT_BINARY_DIR})
  set_tests_properties(install_files install_package PROPERTIES TIMEOUT 300)
endif()
