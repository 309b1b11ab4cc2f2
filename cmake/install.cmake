# What `cmake --install` (and so the Debian package) puts where the file-system layout wants it.
install(TARGETS usws uswsctl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# An installed program reads its help file here (<prefix>/share/usws beside <prefix>/bin).
install(FILES ${CMAKE_BINARY_DIR}/data/澄影超声工作站使用帮助.chm DESTINATION ${CMAKE_INSTALL_DATADIR}/usws)
install(FILES ${CMAKE_BINARY_DIR}/data/desktop/usws.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications RENAME ${USWS_APP_ID}.desktop)
install(FILES ${CMAKE_BINARY_DIR}/data/desktop/usws.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo RENAME ${USWS_APP_ID}.metainfo.xml)
foreach(size ${USWS_ICON_SIZES})
  install(FILES ${CMAKE_BINARY_DIR}/data/icons/${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${USWS_APP_ID}.png)
endforeach()
install(FILES ${CMAKE_BINARY_DIR}/data/man/usws.1 ${CMAKE_BINARY_DIR}/data/man/uswsctl.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/data/man/zh_CN/usws.1 ${CMAKE_BINARY_DIR}/data/man/zh_CN/uswsctl.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/zh_CN/man1)
