# Shipping. On Linux `make package` builds the Debian package with CPack: the window and
# foliant-cli, the menu entry, the icon, the user guide and the README. The Windows build (`make windows`) packs a
# zip of the two programs, each linked statically, and builds into the program what a bare Windows
# lacks: Qt's Russian translations (":/i18n/") and a Cyrillic font (":/fonts/").
set(FOLIANT_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
# The guide as the About window shows it, and its pictures; the README beside it (the guide
# points the operator there).
# Outside the program the pictures lie beside the page, not among its resources.
file(GLOB FOLIANT_GUIDE_PICTURES ${CMAKE_SOURCE_DIR}/Unit1/example[0-9].png)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Unit1/guide.html)
file(READ ${CMAKE_SOURCE_DIR}/Unit1/guide.html _guide)
string(REPLACE "qrc:/guide/" "" _guide "${_guide}")
file(WRITE ${CMAKE_BINARY_DIR}/guide/guide.html "${_guide}")
set(FOLIANT_GUIDE_FILES ${CMAKE_BINARY_DIR}/guide/guide.html ${FOLIANT_GUIDE_PICTURES})
set(CPACK_PACKAGE_NAME foliant)
set(CPACK_PACKAGE_VENDOR "ФОЛИАНТ")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "renames the scans of an archival unit into archival names")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(FOLIANT_QT_TRANSLATIONS /usr/share/qt5/translations CACHE PATH
      "Folder of Qt 5's .qm files (Debian's qttranslations5-l10n)")
  set(FOLIANT_BUNDLED_FONTS
      /usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf
      /usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf
      CACHE STRING "Fonts built into the Windows program (Debian's fonts-liberation)")
  set(_entries "  <qresource prefix=\"/i18n\">\n")
  foreach(_qm qtbase_ru.qm)
    if(NOT EXISTS ${FOLIANT_QT_TRANSLATIONS}/${_qm})
      message(FATAL_ERROR "${FOLIANT_QT_TRANSLATIONS}/${_qm} is missing: install qttranslations5-l10n")
    endif()
    string(APPEND _entries "    <file alias=\"${_qm}\">${FOLIANT_QT_TRANSLATIONS}/${_qm}</file>\n")
  endforeach()
  string(APPEND _entries "  </qresource>\n  <qresource prefix=\"/fonts\">\n")
  foreach(_font IN LISTS FOLIANT_BUNDLED_FONTS)
    if(NOT EXISTS ${_font})
      message(FATAL_ERROR "${_font} is missing: install fonts-liberation")
    endif()
    get_filename_component(_name ${_font} NAME)
    string(APPEND _entries "    <file alias=\"${_name}\">${_font}</file>\n")
  endforeach()
  string(APPEND _entries "  </qresource>\n")
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/bundle/foliant_bundle.qrc
       CONTENT "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n${_entries}</RCC>\n")
  target_sources(foliant_ui PRIVATE ${CMAKE_BINARY_DIR}/bundle/foliant_bundle.qrc)
  target_compile_definitions(foliant_ui PRIVATE FOLIANT_BUNDLED_RESOURCES)

  set(FOLIANT_ICO ${FOLIANT_PACKAGING_DIR}/icons/foliant.ico)
  configure_file(${FOLIANT_PACKAGING_DIR}/windows/foliant.rc.in ${CMAKE_BINARY_DIR}/bundle/foliant.rc @ONLY)
  target_sources(foliant PRIVATE ${CMAKE_BINARY_DIR}/bundle/foliant.rc)

  install(TARGETS foliant foliant-cli RUNTIME DESTINATION .)
  install(FILES ${FOLIANT_PACKAGING_DIR}/windows/README.txt ${CMAKE_SOURCE_DIR}/README.md DESTINATION .)
  # The user guide of the About window, to read or print without the program.
  install(FILES ${FOLIANT_GUIDE_FILES} DESTINATION guide)
  install(FILES /usr/share/doc/fonts-liberation/copyright DESTINATION licenses
          RENAME LiberationSans.txt)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME foliant-${PROJECT_VERSION}-win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
elseif(UNIX AND NOT APPLE)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(_doc share/doc/foliant)
  install(TARGETS foliant foliant-cli RUNTIME DESTINATION bin)
  install(FILES ${FOLIANT_PACKAGING_DIR}/foliant.desktop DESTINATION share/applications)
  install(FILES ${FOLIANT_PACKAGING_DIR}/icons/foliant.svg DESTINATION share/icons/hicolor/scalable/apps)
  foreach(_size 16 22 24 32 48 64 128 256)
    install(FILES ${FOLIANT_PACKAGING_DIR}/icons/foliant-${_size}.png
            DESTINATION share/icons/hicolor/${_size}x${_size}/apps RENAME foliant.png)
  endforeach()
  install(FILES ${FOLIANT_GUIDE_FILES} ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${_doc})
  install(FILES ${FOLIANT_PACKAGING_DIR}/debian/copyright DESTINATION ${_doc})

  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  set(FOLIANT_DEB_VERSION ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
  configure_file(${FOLIANT_PACKAGING_DIR}/debian/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog.Debian @ONLY)
  # gzip -n: no name or time stamp inside, the same bytes every build.
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz
                     COMMAND gzip -9nkf ${CMAKE_BINARY_DIR}/debian/changelog.Debian
                     DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog.Debian)
  add_custom_target(foliant_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz)
  install(FILES ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz DESTINATION ${_doc})

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "ФОЛИАНТ developers <foliant@archive.example.org>")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_PACKAGE_DESCRIPTION
      "When the pages of one archival storage unit have been scanned, ФОЛИАНТ renames\n"
      "the scans into standard archival names, moves them into a folder named after\n"
      "the unit and writes its electronic certifying sheet. foliant-cli does the same\n"
      "from the command line.")
  string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
  # Libraries from the programs themselves; Qt's Russian texts for its dialogs and the program
  # font besides.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  if(QT_VERSION_MAJOR EQUAL 5)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "qttranslations5-l10n, fonts-liberation")
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n, fonts-liberation")
  endif()
  # OpenSSL's library is loaded when a hash is first needed, so the programs do not name it.
  if(FOLIANT_OPENSSL_LIBRARY STREQUAL "libcrypto.so.3")
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libssl3")
  elseif(FOLIANT_OPENSSL_LIBRARY STREQUAL "libcrypto.so.1.1")
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libssl1.1")
  endif()
endif()

include(CPack)
