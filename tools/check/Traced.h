#pragma once
// A backend function, called with its call and arguments told to the
// runner first: a crash, a hang or an end of the process inside it is then
// named by the call it happened in ("BT_ListDevices(devices NULL, capacity
// 0, count a pointer), its 2nd call"), and not by the check alone.
#include <atomic>
#include <string>
#include <vector>

#include "TraceSchema.h"
#include "Watched.h"
#include "vornel.h"

// Each argument as the runner's words give it.
std::string Described(const char* text);
std::string Described(const wchar_t* text);
std::string Described(BT_ADDR address);
std::string Described(int value);
std::string Described(unsigned short uuid);
std::string Described(const void* pointer);
template <typename R, typename... A>
std::string Described(R (*function)(A...))
{
    return function ? "a callback" : "NULL";
}

// "its 2nd call"
std::string Ordinal(int call);

template <typename F>
struct Traced;

template <typename... A>
struct Traced<int(__cdecl*)(A...)> {
    using Function = int(__cdecl*)(A...);
    explicit Traced(const trace::FunctionSchema& schema) : name(schema.name), parameters(schema.parameters) {}

    int operator()(A... arguments)
    {
        const unsigned entered = Enter(arguments...);
        const int result = function(arguments...);
        Left(entered);
        return result;
    }
    // Tells the runner of a call about to be made with `arguments`, however
    // it is then made; Left ends it.
    unsigned Enter(A... arguments)
    {
        const std::string values[] = {Described(arguments)..., ""};
        std::string call = std::string(name) + "(";
        for (size_t i = 0; i < sizeof...(A); ++i)
            call += (i ? ", " : "") + std::string(parameters[i].name) + " " + values[i];
        return Entered(call + "), " + Ordinal(++calls));
    }
    explicit operator bool() const { return function != nullptr; }

    Function function = nullptr;
    const char* name;
    const trace::Parameter* parameters;
    std::atomic<int> calls{0};
};
