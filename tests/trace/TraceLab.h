#pragma once
// What the capture and replay tests share: directories laid out as a host's
// and as a lab's, the tool run on them, and the traces read back.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "StrictJson.h"
#include "TestFiles.h"
#include "Text.h"
#include "Trace.h"
#include "TraceFunctions.h"

inline std::wstring Bin()
{
    return ProgramDirectory();
}

// A fresh directory holding `files`: {name there, full path}.
inline std::wstring LayOut(const std::string& name, const std::vector<std::pair<std::wstring, std::wstring>>& files)
{
    const std::wstring directory = Widen(FreshDirectory("trace-" + name));
    for (const auto& [target, source] : files)
        EXPECT_TRUE(CopyFileW(source.c_str(), (directory + L"\\" + target).c_str(), FALSE)) << Utf8(source);
    return directory;
}

inline const std::wstring captureDll = Bin() + L"\\capture\\Vornel.dll";
inline const std::wstring releaseDll = Bin() + L"\\Vornel.dll";
inline const std::wstring simulated = Bin() + L"\\VornelSim.dll";
inline const std::wstring traceHost = Bin() + L"\\TraceHost.exe";
inline const std::wstring traceTool = Bin() + L"\\VornelTrace.exe";
inline const std::wstring demoHost = Bin() + L"\\..\\demo\\VornelDemo.exe";

// A host's directory: the host, the capture build, and a backend, with the
// simulated backend that a defective one wraps.
inline std::wstring CaptureDirectory(const std::string& name, const std::wstring& host, const std::wstring& backend = simulated)
{
    const std::wstring file = host.substr(host.rfind(L'\\') + 1);
    return LayOut(name, {{file, host}, {L"Vornel.dll", captureDll}, {L"QUENDA.DLL", backend}, {L"VornelSim.dll", simulated}});
}

// A lab to replay in: the release build and a backend.
inline std::wstring Lab(const std::string& name, const std::wstring& backend = simulated)
{
    return LayOut(name, {{L"Vornel.dll", releaseDll}, {L"QUENDA.DLL", backend}, {L"VornelSim.dll", simulated}});
}

// The traces in `directory`, by full path.
inline std::vector<std::wstring> TracesIn(const std::wstring& directory)
{
    std::vector<std::wstring> traces;
    WIN32_FIND_DATAW entry;
    const HANDLE find = FindFirstFileW((directory + L"\\*.vtrace").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return traces;
    do
        traces.push_back(directory + L"\\" + entry.cFileName);
    while (FindNextFileW(find, &entry));
    FindClose(find);
    return traces;
}

inline std::wstring OnlyTraceIn(const std::wstring& directory)
{
    const std::vector<std::wstring> traces = TracesIn(directory);
    EXPECT_EQ(traces.size(), 1u) << Utf8(directory);
    return traces.empty() ? L"" : traces[0];
}

inline trace::Trace Read(const std::wstring& path)
{
    const std::string bytes = ReadWhole(path);
    return trace::ReadTrace(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

inline std::wstring Quoted(const std::wstring& path)
{
    return L"\"" + path + L"\"";
}

inline ChildOutcome RunProgram(const std::wstring& commandLine, const std::wstring& directory = L"")
{
    ChildOutcome outcome = RunChild(commandLine, directory, 120000, true);
    outcome.output = std::regex_replace(outcome.output, std::regex("\r\n"), "\n");
    return outcome;
}

// Every --json output is judged as the other tools' are: one document, or
// for dump one document a line.
inline void ExpectJsonOutput(const std::wstring& arguments, const std::string& output)
{
    if (arguments.find(L"--json") == std::wstring::npos)
        return;
    if (arguments.compare(0, 5, L"dump ") != 0) {
        EXPECT_EQ(JsonProblem(output), "") << Utf8(arguments) << ":\n" << output.substr(0, 4096);
        return;
    }
    EXPECT_FALSE(output.empty()) << Utf8(arguments);
    EXPECT_FALSE(output.empty()) << Utf8(arguments);
    std::istringstream lines(output);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number)
        EXPECT_EQ(JsonProblem(line), "") << Utf8(arguments) << ", line " << number << ": " << line.substr(0, 4096);
}

inline ChildOutcome Tool(const std::wstring& arguments)
{
    ChildOutcome outcome = RunProgram(Quoted(traceTool) + L" " + arguments);
    ExpectJsonOutput(arguments, outcome.output);
    return outcome;
}

// A process started in `directory`, not waited for.
inline PROCESS_INFORMATION Start(std::wstring commandLine, const std::wstring& directory, DWORD flags = 0)
{
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    EXPECT_TRUE(CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, flags, nullptr, directory.c_str(),
                               &startup, &process));
    return process;
}

inline std::map<std::string, int> CallsPerFunction(const trace::Trace& read)
{
    std::map<std::string, int> counts;
    for (const trace::Call& call : read.calls)
        ++counts[trace::functionNames[call.function]];
    return counts;
}

// The function and result of each numbered call line: the demo's and dump's.
inline std::vector<std::pair<std::string, int>> CallLines(const std::string& output)
{
    std::vector<std::pair<std::string, int>> calls;
    static const std::regex line(R"(^\s*\d+\s+(BT_\w+)\(.*\)(, before BT_Init)?\s*= (-?\d+) )");
    std::smatch match;
    std::istringstream lines(output);
    for (std::string text; std::getline(lines, text);)
        if (std::regex_search(text, match, line))
            calls.emplace_back(match[1], std::stoi(match[3]));
    return calls;
}

