// Debian's Chromium, headless, driven over its DevTools protocol: a page
// opened from disk with every console error, page error, dialog and request
// that leaves the file noted.
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const puppeteer = require("puppeteer-core");

const chromium = "/usr/bin/chromium";

// Why the browser cannot be driven here, or "".
function missing() {
    if (!fs.existsSync(chromium))
        return "no " + chromium + " (Debian's chromium package)";
    return "";
}

async function launch() {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), "vornel-pages-"));
    const browser = await puppeteer.launch({
        executablePath: chromium,
        headless: true,
        userDataDir: profile,
        // As root Chromium needs --no-sandbox; the rest keep it from calling out.
        args: ["--no-sandbox", "--disable-gpu", "--disable-background-networking", "--disable-component-update",
            "--disable-sync", "--no-first-run", "--disable-default-apps", "--disable-extensions",
            "--disable-dev-shm-usage", "--user-data-dir=" + profile],
        defaultViewport: { width: 1400, height: 900 },
        protocolTimeout: 120000,
    });
    const close = async () => {
        await browser.close();
        fs.rmSync(profile, { recursive: true, force: true });
    };
    return { browser, close };
}

// Opens `file` in a new tab and waits until the page says it is ready;
// `seen` gathers what a page must never do.
async function open(browser, file) {
    const page = await browser.newPage();
    const seen = { consoleErrors: [], pageErrors: [], requests: [], dialogs: [] };
    page.on("console", (message) => {
        if (message.type() === "error")
            seen.consoleErrors.push(message.text());
    });
    page.on("pageerror", (error) => seen.pageErrors.push(String(error)));
    page.on("dialog", async (dialog) => {
        seen.dialogs.push(dialog.message());
        await dialog.dismiss();
    });
    page.on("request", (request) => {
        if (!request.url().startsWith("file:") && !request.url().startsWith("data:"))
            seen.requests.push(request.url());
    });
    const url = "file://" + path.resolve(file);
    const started = process.hrtime.bigint();
    await page.goto(url, { waitUntil: "load", timeout: 60000 });
    await page.waitForSelector("body[data-ready]", { timeout: 60000 });
    const readyMs = Number(process.hrtime.bigint() - started) / 1e6;
    return { page, seen, readyMs };
}

module.exports = { launch, open, missing };
