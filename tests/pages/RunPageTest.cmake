# Runs one row of a page test with node; a machine without node or the
# tests' packages says so, and the test counts as skipped.
cmake_minimum_required(VERSION 3.20)
get_filename_component(pages "${SCRIPT}" DIRECTORY)
if(NOT NODE)
    message("not run: no node on this machine (cmake/install-tools.sh installs it)")
    return()
endif()
if(NOT EXISTS "${pages}/node_modules/puppeteer-core/package.json")
    message("not run: ${pages}/node_modules lacks puppeteer-core (cmake/install-tools.sh installs it)")
    return()
endif()
execute_process(COMMAND ${NODE} ${SCRIPT} --row ${ROW} --tool ${TOOL} --emulator ${EMULATOR} --source ${SOURCE}
    --work ${WORK} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${SCRIPT} ${ROW}: exit status ${result}")
endif()
