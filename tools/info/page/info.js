// VornelInfo's report as a page: the verdict first, then the host and its
// edition, each backend with its verdict, reason and dependency chain, the
// log's last probe coloured by level, and each problem with what to do.
// Everything shown is a field of the report's JSON, which the page also
// holds whole at its end.
(() => {
    const report = pageData;
    const verdicts = {
        0: ["good", "A backend would be kept"],
        1: ["bad", "No backend would be kept, or the host would not start"],
        2: ["bad", "The command line or a path given was wrong"],
        3: ["bad", "Another edition's VornelInfo must be run here"],
        4: ["bad", "A backend crashed, hung or ended the process"],
    };

    function backendVerdict(backend) {
        if (backend.failure)
            return ["bad", backend.failure];
        if (!backend.found)
            return ["skip", "not found"];
        if (!backend.loads)
            return ["bad", "does not load"];
        if (backend.initResult === null)
            return ["good", "loads"];
        return backend.initResult === 0 ? ["good", "accepts BT_Init"] : ["bad", "refuses BT_Init (" + backend.initResult + ")"];
    }

    // What the report found wrong, each with what to do about it.
    function problems() {
        const found = [];
        if (report.library && report.library.problem)
            found.push(["Vornel.dll: " + report.library.problem, "Put the Vornel.dll of the host's edition where its loader looks."]);
        if (report.editionMismatch)
            found.push([report.editionMismatch, "Use the library and backends of one edition, the host's."]);
        for (const judged of report.hosts || [])
            if (judged.problem)
                found.push([judged.path + ": " + judged.problem, "Give the host what it lacks, of its own edition."]);
        for (const backend of report.backends || []) {
            if (backend.failure)
                found.push([backend.name + ": " + backend.failure, "Report it to the backend's vendor; VornelCheck shows where it breaks."]);
            if (backend.diagnosis)
                found.push([backend.name + ": " + backend.diagnosis, "Install the DLL named, of this edition, where the search finds it."]);
            if (backend.fromCurrentDirectory)
                found.push([backend.name + " would come from the current directory", "Ship it in the application's directory; a DLL planted beside a document would win."]);
            if (backend.missingExports && backend.missingExports.length)
                found.push([backend.name + " lacks " + backend.missingExports.join(", "), "Those functions answer BT_ERROR_NOT_READY; the backend's vendor must export them."]);
        }
        return found;
    }

    function drawBackend(backend, index) {
        const [kind, words] = backendVerdict(backend);
        const section = append(element("section", "backend"), element("h3", null, (index + 1) + ". " + backend.name),
            append(element("p"), element("span", "status " + kind, kind === "good" ? "OK" : kind === "skip" ? "ABSENT" : "NO"),
                " ", element("span", "verdict-words", words)));
        append(section, facts([
            ["Found", backend.found ? "in the " + backend.foundIn + ": " + backend.path : "no"],
            ["Version", backend.version],
            ["Load error", backend.loadError ? backend.loadError + " " + (backend.loadErrorText || "") : null],
            ["Dependency chain", backend.diagnosis],
            ["Missing exports", backend.missingExports && backend.missingExports.length ? backend.missingExports.join(", ") : null],
            ["BT_Init", backend.initResult],
            ["BT_Exit", backend.exitResult],
            ["Its output", backend.output ? element("pre", null, backend.output) : null],
        ]));
        return section;
    }

    function drawLog(log) {
        const section = append(element("section", "log"), element("h2", null, "Log of " + log.host),
            facts([["Path", log.path], ["Note", log.note], ["State", log.state]]));
        if (log.lastProbe.length)
            append(section, element("h3", null, "Its last probe, line by line"));
        for (const line of log.lastProbe) {
            const level = (/-(INFO|WARN|ERROR|DEBUG|FATAL)\s*-/.exec(line.line) || [null, "OTHER"])[1];
            append(section, append(element("div", "log-line level-" + level), element("pre", "mono", line.line),
                element("div", "meaning", line.meaning)));
        }
        return section;
    }

    const verdict = verdicts[report.exitStatus] || ["bad", "Exit status " + report.exitStatus];
    const top = append(element("header"), element("h1", null, "VornelInfo"),
        append(element("div", "verdict " + verdict[0]), element("span", "status " + verdict[0], verdict[0] === "good" ? "OK" : "NO"),
            " ", element("span", "verdict-words", verdict[1] + (report.kept ? ": " + report.kept
                : report.firstLoading ? ": " + report.firstLoading + " loads first" : ""))));
    const main = element("main");
    if (report.wrongEdition)
        append(main, element("p", "problem", report.wrongEdition));
    append(main, facts([
        ["This tool", report.edition + " edition"],
        ["Directory", report.applicationDirectory],
        ["Host", report.host],
        ["Host edition", report.hostEdition],
        ["Backends called", report.init === undefined ? null : report.init ? "yes (--init)" : "no: loaded only"],
    ]));
    if (report.library)
        append(main, element("h2", null, "Vornel.dll"), facts([
            ["Found", report.library.found ? "in the " + report.library.foundIn + ": " + report.library.path : "no"],
            ["Edition", report.library.edition], ["Version", report.library.version], ["Build", report.library.build],
        ]));
    if (report.backends) {
        append(main, element("h2", null, "Backends, in the library's order"));
        report.backends.forEach((backend, i) => append(main, drawBackend(backend, i)));
    }
    if (report.log)
        append(main, drawLog(report.log));
    const found = problems();
    append(main, element("h2", null, "Problems"));
    if (!found.length)
        append(main, element("p", "no-problems", "None found."));
    for (const [what, todo] of found)
        append(main, append(element("div", "problem found-problem"), element("div", "what", what), element("div", "todo", "What to do: " + todo)));
    append(main, append(element("details", "raw"), element("summary", null, "The report as --json prints it"),
        element("pre", null, JSON.stringify(report, null, 1))));
    append(document.body, top, main);
    markReady();
})();
