# What each of the longest tests costs, in seconds under Wine on a 2-core
# machine, so that a suite's first run (no cost data yet, as in CI's fresh
# clone) starts them first: most of their time is spent waiting out a slow
# radio or a tool's limits, and started last they would end the suite alone.
# Read by CTest after the tests of each program are listed; the tests that
# CMakeLists.txt adds by name carry their cost there.
foreach(entry
        "Backends/Corpus.EveryToolGivesItsVerdictExitStatusAndJson/DiscoversIn12Seconds 100"
        "Check.ABackendAtRadioSpeedPassesAtTheDefaults 85"
        "Check.NamesResultsAndWritesJson 45"
        "Backends/CheckFindsDefect.InExactlyTheChecksItBreaks/HangsInAQuery 40"
        "Check.SaysWhyTheDeviceGivenCannotServe 30"
        "Backends/CheckFindsDefect.InExactlyTheChecksItBreaks/NeverMakesTheFinalCall 25"
        "Backends/CheckFindsDefect.InExactlyTheChecksItBreaks/CrashesOnANullRecord 20"
        "Backends/Corpus.EveryToolGivesItsVerdictExitStatusAndJson/HangsInDllMain 16"
        "Check.TheSimulatedBackendPassesEveryCheckWithAPin 15"
        "Check.TheSimulatedBackendPassesEveryCheckItCanRun 15"
        "Rules/E2E.Scenario/ThreadsCallWhileTheHostReprobesChecked 15"
        "Backends/Corpus.EveryToolGivesItsVerdictExitStatusAndJson/CancelsSlowly 12"
        "Backends/CheckFindsDefect.InExactlyTheChecksItBreaks/DeadlocksInACancelFromTheCallback 12")
    string(REPLACE " " ";" entry "${entry}")
    list(GET entry 0 name)
    list(GET entry 1 seconds)
    # CTest passes over a name it does not know: a test renamed without this
    # list only loses its place at the front.
    set_tests_properties("${name}" PROPERTIES COST ${seconds})
endforeach()
