// A host thread's start and end, timed in alternate batches with Vornel.dll
// loaded and without it: a program of its own, since the benchmark host
// imports the library and so never runs without it. The library is loaded
// before each of its batches and released after, outside the timing. Each
// thread is timed on its own, and a batch counts its median thread: on a
// busy machine a few threads wait long for a core, and that wait, not the
// library, would decide a batch's mean.
//
//     ThreadStartAndEnd THREADS_PER_BATCH BATCHES
//
// Prints seconds per thread, of the batches' median threads: the median,
// min and max with the library loaded, then the same without it, on one
// line.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Measure.h"

namespace {

DWORD WINAPI Nothing(void*)
{
    return 0;
}

void StartAndEnd(int threads)
{
    for (int i = 0; i < threads; ++i) {
        const HANDLE thread = CreateThread(nullptr, 0, Nothing, nullptr, 0, nullptr);
        if (!thread)
            exit(1);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
}

double MedianThreadSeconds(int threads)
{
    std::vector<double> seconds;
    for (int i = 0; i < threads; ++i)
        seconds.push_back(SecondsPerOperation(1, StartAndEnd));
    return SpreadOf(seconds).median;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    // Its target, a ratio near 1, has the baseline timed against itself too.
    const Measure measure = {"", "", "s/thread", 1, nearOneRatio, 0, atoi(argv[1])};
    const Comparison figure = CompareBatches(
        measure, atoi(argv[2]),
        [](int threads) {
            // From this program's own directory, the application's, first in the search.
            const HMODULE library = LoadLibraryW(L"Vornel.dll");
            if (!library)
                exit(1);
            const double seconds = MedianThreadSeconds(threads);
            FreeLibrary(library);
            return seconds;
        },
        MedianThreadSeconds);
    printf("%.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", figure.subject.median, figure.subject.min, figure.subject.max,
           figure.baseline.median, figure.baseline.min, figure.baseline.max, figure.noise);
    return 0;
}
