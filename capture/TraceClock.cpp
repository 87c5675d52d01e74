/*
 * Times the trace with one of two counters, chosen once by StartTraceClock, which also records the
 * start reading; TraceClock returns ticks since that start. fromTsc and start are set only in
 * StartTraceClock, so it must run before any call is timed.
 */
#include "TraceClock.h"

#include <windows.h>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

#include "TraceFile.h"

namespace {

bool fromTsc;
uint64_t start;
uint64_t frequency = 1;

uint64_t PerformanceCounter()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return uint64_t(now.QuadPart);
}

#if defined(__i386__) || defined(__x86_64__)
bool InvariantTsc()
{
    unsigned a, b, c, d;
    // Leaf 0x80000000 reports the highest extended leaf; below 0x80000007 the invariant-TSC bit
    // (EDX bit 8) cannot be read.
    if (!__get_cpuid(0x80000000u, &a, &b, &c, &d) || a < 0x80000007u)
        return false;
    __get_cpuid(0x80000007u, &a, &b, &c, &d);
    return (d & (1u << 8)) != 0;
}

uint64_t Ticks()
{
    return fromTsc ? __rdtsc() : PerformanceCounter();
}

// The counter's rate over 2 ms of the performance counter's.
uint64_t TscFrequency()
{
    LARGE_INTEGER counterRate;
    QueryPerformanceFrequency(&counterRate);
    const uint64_t counterStart = PerformanceCounter(), tscStart = __rdtsc();
    // A 500th of the counter's rate is 2 ms of its ticks: at 10,000,000 a second, span is 20,000.
    const uint64_t span = uint64_t(counterRate.QuadPart) / 500;
    uint64_t counterEnd;
    while ((counterEnd = PerformanceCounter()) - counterStart < span) {
    }
    const uint64_t tscEnd = __rdtsc();
    return uint64_t(double(tscEnd - tscStart) * double(counterRate.QuadPart) / double(counterEnd - counterStart));
}
#else
uint64_t Ticks()
{
    return PerformanceCounter();
}
#endif

}  // namespace

void StartTraceClock()
{
#if defined(__i386__) || defined(__x86_64__)
    fromTsc = InvariantTsc();
    if (fromTsc)
        frequency = TscFrequency();
    // A measured rate of 0 could not turn ticks into time, so the performance counter takes over.
    fromTsc = fromTsc && frequency != 0;
#endif
    if (!fromTsc) {
        LARGE_INTEGER rate;
        QueryPerformanceFrequency(&rate);
        frequency = uint64_t(rate.QuadPart);
    }
    start = Ticks();
}

uint64_t TraceClockFrequency()
{
    return frequency;
}

uint64_t TraceClock()
{
    return Ticks() - start;
}
