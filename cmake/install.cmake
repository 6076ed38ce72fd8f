# `cmake --install` lays the program out as a desktop program: the executable (its web app and
# content are inside it), the icon in the icon theme's folders and a desktop entry that claims the
# program's link scheme, so the sign-in's deep link reaches it.
include(GNUInstallDirs)

install(TARGETS zelmora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

foreach(icon "32x32.png:32x32" "128x128.png:128x128" "128x128@2x.png:256x256")
  string(REPLACE ":" ";" icon "${icon}")
  list(GET icon 0 file)
  list(GET icon 1 size)
  install(FILES ${ZLM_APP_CONFIG_DIR}/icons/${file}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps
          RENAME zelmora.png)
endforeach()

# The entry names the executable by its installed path, which is known only at install time
# (`cmake --install --prefix` may differ from the configured prefix).
install(CODE "
  set(ZLM_EXEC \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/zelmora\")
  set(entry \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/com.zelmora.app.desktop\")
  message(STATUS \"Installing: \${entry}\")
  configure_file(\"${ZLM_APP_CONFIG_DIR}/zelmora.desktop.in\" \"\${entry}\" @ONLY)
")
