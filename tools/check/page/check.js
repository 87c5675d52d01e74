// VornelCheck's conformance report as a page: the verdict at the top, the
// backend (path, edition, version), the run's settings, and every check
// with its status and detail, as the report's JSON holds them; the JSON
// itself whole at the end.
(() => {
    const report = pageData.report;
    const verdicts = {
        0: ["good", "No check failed"],
        1: ["bad", "A check failed"],
        2: ["bad", "Nothing could be checked: the backend does not load"],
        3: ["bad", "The backend refused BT_Init: only its exports and its refusal were checked"],
    };
    const verdict = verdicts[report.exitStatus] || ["bad", "Exit status " + report.exitStatus];
    const counts = report.pass + " PASS, " + report.fail + " FAIL, " + report.skip + " SKIP" +
        (report.note ? ", " + report.note + " NOTE" : "");
    const settings = pageData.settings;
    const top = append(element("header"), element("h1", null, "VornelCheck: conformance report"),
        append(element("div", "verdict " + verdict[0]), element("span", "status " + verdict[0], verdict[0] === "good" ? "PASS" : "FAIL"),
            " ", element("span", "verdict-words", verdict[1] + " (" + counts + ")")));
    const main = element("main");
    append(main, element("h2", null, "Backend"), facts([
        ["Path", report.backend],
        ["Edition", pageData.backendEdition],
        ["Version", pageData.backendVersion || "(no version resource)"],
        ["Checked by", "VornelCheck, " + pageData.checker + " edition"],
    ]), element("h2", null, "Settings"), facts([
        ["Time limit", settings.timeoutSeconds + " s per step of a check (--timeout)"],
        ["Discovery limit", settings.discoveryTimeoutSeconds + " s for a discovery's final call"],
        ["PIN", settings.pinLength ? "given, " + settings.pinLength + " characters (--pin)" : "none: the checks that need a paired device are skipped"],
        ["Device", settings.device || (settings.pinLength ? "the first that takes the PIN" : null)],
    ]));
    const table = append(element("table", "checks"), append(element("tr"), element("th", null, "Status"),
        element("th", null, "Check"), element("th", null, "Detail")));
    for (const check of report.checks) {
        const detail = append(element("td", "detail"), check.detail);
        if (check.backendOutput)
            append(detail, element("pre", "backend-output", "the backend printed: " + check.backendOutput));
        append(table, append(element("tr", "check-row " + check.status), append(element("td"),
            element("span", "status " + check.status, check.status)), element("td", "mono", check.name), detail));
    }
    append(main, element("h2", null, "Checks"), table,
        append(element("details", "raw"), element("summary", null, "The report as --json prints it"),
            element("pre", null, JSON.stringify(report, null, 1))));
    append(document.body, top, main);
    markReady();
})();
