# What `cmake --install` puts where, and the Debian package CPack builds from it.
# Included by the top-level project only: a parent project that embeds Vantrel
# installs what it chooses.
include(GNUInstallDirs)

set(VANTREL_APP_ID app.vantrel.Vantrel)

if(APPLE)
    set_target_properties(vantrel PROPERTIES
        OUTPUT_NAME vantrel
        MACOSX_BUNDLE_INFO_PLIST ${CMAKE_CURRENT_LIST_DIR}/macos/Info.plist.in)
    set(VANTREL_ICNS ${CMAKE_CURRENT_LIST_DIR}/macos/vantrel.icns)
    set_source_files_properties(${VANTREL_ICNS} PROPERTIES MACOSX_PACKAGE_LOCATION Resources)
    target_sources(vantrel PRIVATE ${VANTREL_ICNS})
endif()

# What Vantrel is and the toolkit's licence notice, where the About dialog sends the user:
# beside the program on Windows, in the bundle's resources on macOS, and in the package's
# documentation folder on Linux.
configure_file(${CMAKE_CURRENT_LIST_DIR}/README.txt.in ${CMAKE_CURRENT_BINARY_DIR}/README.txt @ONLY)
set(VANTREL_README ${CMAKE_CURRENT_BINARY_DIR}/README.txt)
if(APPLE)
    set_source_files_properties(${VANTREL_README} PROPERTIES MACOSX_PACKAGE_LOCATION Resources)
    target_sources(vantrel PRIVATE ${VANTREL_README})
elseif(WIN32)
    install(FILES ${VANTREL_README} DESTINATION ${CMAKE_INSTALL_BINDIR})
else()
    install(FILES ${VANTREL_README} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/vantrel)
endif()

install(TARGETS vantrel vantrel-cli
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    BUNDLE DESTINATION .)

if(WIN32 OR APPLE)
    # A self-contained folder or bundle: the toolkit's libraries and plug-ins beside the program.
    # A cross-build has no deployment tool: tools/dev.sh windows gathers them instead.
    if(NOT CMAKE_CROSSCOMPILING)
        qt_generate_deploy_app_script(TARGET vantrel OUTPUT_SCRIPT VANTREL_DEPLOY_SCRIPT
            NO_UNSUPPORTED_PLATFORM_ERROR)
        install(SCRIPT ${VANTREL_DEPLOY_SCRIPT})
    endif()
else()
    install(FILES ${CMAKE_CURRENT_LIST_DIR}/linux/${VANTREL_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/linux/${VANTREL_APP_ID}.metainfo.xml.in
        ${CMAKE_CURRENT_BINARY_DIR}/${VANTREL_APP_ID}.metainfo.xml @ONLY)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${VANTREL_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    install(DIRECTORY ${CMAKE_CURRENT_LIST_DIR}/icons/hicolor
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

    # The manual page comes from vantrel-cli's command table and each command's own --help,
    # so the two never disagree.
    set(VANTREL_MANPAGE ${CMAKE_CURRENT_BINARY_DIR}/vantrel-cli.1)
    add_custom_command(OUTPUT ${VANTREL_MANPAGE}
        COMMAND ${CMAKE_COMMAND} -DMANUAL=$<TARGET_FILE:vantrel-cli-manual> -DOUTPUT=${VANTREL_MANPAGE}
            -P ${CMAKE_CURRENT_LIST_DIR}/ManualPage.cmake
        DEPENDS vantrel-cli-manual ${CMAKE_CURRENT_LIST_DIR}/ManualPage.cmake
        VERBATIM)
    add_custom_target(vantrel_manpage ALL DEPENDS ${VANTREL_MANPAGE})
    install(FILES ${VANTREL_MANPAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(CPACK_PACKAGE_NAME vantrel)
set(CPACK_PACKAGE_VENDOR "The Vantrel developers")
string(REGEX MATCH "[^ :]+@[^ ]+" VANTREL_CONTACT_ADDRESS "${VANTREL_CONTACT}")
set(CPACK_PACKAGE_CONTACT "The Vantrel developers <${VANTREL_CONTACT_ADDRESS}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Plug-ins are loaded at run time, so the linked libraries do not name them: the window
# system's, and the toolkit's extra image formats (TGA, WebP…) for reading.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-image-formats-plugins")
include(CPack)
