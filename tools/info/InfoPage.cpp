/*
 * Captures what printJson prints. It then writes that JSON, with the info style and script, into
 * one HTML file, and refuses when nothing was captured.
 */
#include "InfoPage.h"

#include "CapturedOutput.h"
#include "HtmlPage.h"
#include "InfoAssets.h"
#include "OutputFile.h"

std::string WriteInfoPage(const std::wstring& file, const std::function<void()>& printJson)
{
    const std::string json = CapturedOutput(printJson);
    if (json.empty())
        return "cannot make the page: the report could not be caught";
    return WriteOutputFile(file, HtmlPage("VornelInfo: the backend probe", infoStyle, json, infoScript));
}
