# The kit's pictures of a session: the trace export and the HTML pages, made
# by this edition's tools under Wine and checked natively, by node and by
# Debian's Chromium driven over its DevTools protocol (tests/pages, its
# packages pinned by package-lock.json; cmake/install-tools.sh installs both).
find_program(NODE node)
set(PAGES_DIR ${CMAKE_CURRENT_SOURCE_DIR}/pages)
set(PAGES_WORK ${CMAKE_BINARY_DIR}/pages)
string(JOIN "|" PAGES_EMULATOR ${CMAKE_CROSSCOMPILING_EMULATOR})

# One CTest test per row of a page test's table. Each may run a tool's whole
# round of checks, which under ARM64's emulated Wine takes two minutes.
function(add_page_tests script prefix tool)
    foreach(row IN LISTS ARGN)
        add_test(NAME ${prefix}_${row} COMMAND ${CMAKE_COMMAND} -DNODE=${NODE} -DSCRIPT=${PAGES_DIR}/${script}
            -DROW=${row} -DTOOL=$<TARGET_FILE:${tool}> -DEMULATOR=${PAGES_EMULATOR} -DSOURCE=${PROJECT_SOURCE_DIR}
            -DWORK=${PAGES_WORK} -P ${PAGES_DIR}/RunPageTest.cmake)
        set_tests_properties(${prefix}_${row} PROPERTIES TIMEOUT 600 LABELS pages SKIP_REGULAR_EXPRESSION "not run: ")
    endforeach()
endfunction()

add_page_tests(ExportTest.js trace_export VornelTrace demo-x86 demo-x64 demo-arm64 threads cut)
add_page_tests(TimelineTest.js trace_timeline VornelTrace demo demo-x64 demo-arm64 threads crowded cut hostile)
add_page_tests(ReportTest.js report_page VornelCheck check-good check-defective info-good info-defective)
# What the report pages run: the tools, the demo as a host, a good backend and defective ones.
foreach(row check-good check-defective info-good info-defective)
    set_tests_properties(report_page_${row} PROPERTIES COST 30)
endforeach()
