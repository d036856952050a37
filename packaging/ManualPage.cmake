# Writes what MANUAL prints to OUTPUT (cmake -DMANUAL=... -DOUTPUT=... -P ManualPage.cmake).
execute_process(COMMAND ${MANUAL} OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "${MANUAL} failed: ${failed}")
endif()
