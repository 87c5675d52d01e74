#pragma once
// One self-contained HTML page: its style, its data and its script inline,
// so that it opens from disk on a machine with no network, and asks for
// nothing outside itself. Portable.
#include <string>

// The page: `style` and `script` are the tool's own; `json`, one JSON
// document, is the data, which the script reads as text and never as markup.
std::string HtmlPage(const std::string& title, const std::string& style, const std::string& json,
                     const std::string& script);

// `json` made safe inside a <script> element: no "<", ">" or "&" (so no
// string can close the element or open a comment), and no U+2028/U+2029,
// each written as its JSON escape; JSON.parse reads back the same value.
std::string ScriptSafeJson(const std::string& json);

// `text` as HTML text: & < > " ' as character references.
std::string HtmlText(const std::string& text);
