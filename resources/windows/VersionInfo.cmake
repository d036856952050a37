# Gives a Windows executable its version information, from the project's version.
function(vantrel_version_info target description)
    if(NOT WIN32)
        return()
    endif()
    set(VANTREL_RC_NAME ${target})
    set(VANTREL_RC_DESCRIPTION "${description}")
    configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/version.rc.in
        ${Vantrel_BINARY_DIR}/generated/${target}-version.rc @ONLY)
    target_sources(${target} PRIVATE ${Vantrel_BINARY_DIR}/generated/${target}-version.rc)
endfunction()
