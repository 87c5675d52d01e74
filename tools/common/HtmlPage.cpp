/*
 * Builds one HTML page from a tool's title, style, JSON data and script, with the shared base
 * style and script placed before the tool's own. The data goes into a JSON script element through
 * ScriptSafeJson and the title through HtmlText; the style and the script go in as given.
 */
#include "HtmlPage.h"

#include "PageBase.h"

std::string ScriptSafeJson(const std::string& json)
{
    std::string safe;
    // Leaves room for some escapes beyond the input, since each one turns a single byte into six.
    safe.reserve(json.size() + json.size() / 16);
    for (size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (c == '<')
            safe += "\\u003c";
        else if (c == '>')
            safe += "\\u003e";
        else if (c == '&')
            safe += "\\u0026";
        else if (c == '\xE2' && i + 2 < json.size() && json[i + 1] == '\x80' &&
                 (json[i + 2] == '\xA8' || json[i + 2] == '\xA9')) {
            // In UTF-8, U+2028 and U+2029 are the bytes E2 80 A8 and E2 80 A9; adding two moves
            // past the whole sequence.
            safe += json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            i += 2;
        } else
            safe += c;
    }
    return safe;
}

std::string HtmlText(const std::string& text)
{
    std::string html;
    for (const char c : text) {
        switch (c) {
        case '&': html += "&amp;"; break;
        case '<': html += "&lt;"; break;
        case '>': html += "&gt;"; break;
        case '"': html += "&quot;"; break;
        case '\'': html += "&#39;"; break;
        default: html += c;
        }
    }
    return html;
}

// The base style and script come first, so the tool's own rules and code follow them in the page.
std::string HtmlPage(const std::string& title, const std::string& style, const std::string& json,
                     const std::string& script)
{
    // The policy holds the page to itself: no request leaves it, whatever
    // its data holds.
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
           "style-src 'unsafe-inline'; script-src 'unsafe-inline'; img-src data:\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
           HtmlText(title) + "</title>\n<style>\n" + pageBaseStyle + style + "</style>\n</head>\n<body>\n" +
           "<noscript>This page draws itself with JavaScript; the tool's text and --json output hold the same.</noscript>\n"
           "<script type=\"application/json\" id=\"page-data\">" +
           ScriptSafeJson(json) + "</script>\n<script>\n" + pageBaseScript + script + "</script>\n</body>\n</html>\n";
}
