/*
 * Gathers what is known of the machine, then prints the figures as a table and writes them as
 * JSON. `ThisMachine` fills a `Machine` from the processor-specific helpers in the anonymous
 * namespace, whose x86 and ARM64 versions share names so that callers need not tell them apart.
 * `PrintTable` and `WriteJson` both read that `Machine` and the same `Comparison` values. They
 * judge each figure the same way: emulated runs and unmeasurable targets are reported but never
 * judged met or missed.
 */
#include "Report.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

#include <cstdio>
#include <cstring>

namespace {

#if defined(__i386__) || defined(__x86_64__)
// Reads the brand string from the three extended CPUID leaves, each filling 16 bytes, 48 in all.
std::string ProcessorBrand()
{
    unsigned words[12] = {};
    for (unsigned leaf = 0; leaf < 3; ++leaf)
        __get_cpuid(0x80000002u + leaf, &words[leaf * 4], &words[leaf * 4 + 1], &words[leaf * 4 + 2],
                    &words[leaf * 4 + 3]);
    // The 48 bytes need hold no terminator, so the string is built to full length and then cut at
    // the first NUL, if any, by `strnlen`.
    std::string brand(reinterpret_cast<const char*>(words), sizeof words);
    brand.resize(strnlen(brand.c_str(), sizeof words));
    // Drops leading spaces; an empty or all-space brand answers "unknown", which `ThisMachine`
    // tests for.
    const size_t first = brand.find_first_not_of(' ');
    return first == std::string::npos ? "unknown" : brand.substr(first);
}

unsigned long long CounterNow()
{
    return __rdtsc();
}

// Named in the table's header and its cycles column, so the reader knows which counter the cycles
// count.
const char* const counterName = "TSC";
#else
// The processor's name as the system keeps it.
std::string ProcessorBrand()
{
    char name[128] = "";
    DWORD size = sizeof name;
    // On any failure, including a name longer than the buffer, the answer is "unknown".
    if (RegGetValueA(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0",
                     "ProcessorNameString", RRF_RT_REG_SZ, nullptr, name, &size) != ERROR_SUCCESS)
        return "unknown";
    return name;
}

// ARM64's virtual counter, the nearest to a time-stamp counter that user
// code reads.
unsigned long long CounterNow()
{
    unsigned long long count;
    __asm__ volatile("mrs %0, cntvct_el0" : "=r"(count));
    return count;
}

const char* const counterName = "virtual counter";
#endif

// Under Wine, ntdll tells its version and the host system's.
std::string System()
{
    // Both exports must be found before either is called; plain Windows has neither and answers
    // "Windows".
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    auto wineVersion = reinterpret_cast<const char*(__cdecl*)()>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version")));
    auto hostVersion = reinterpret_cast<void(__cdecl*)(const char**, const char**)>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_host_version")));
    if (!wineVersion || !hostVersion)
        return "Windows";
    const char* name = "";
    const char* release = "";
    hostVersion(&name, &release);
    return std::string("Wine ") + wineVersion() + " on " + name + " " + release;
}

// The time-stamp counter's rate, against the performance counter.
double CyclesPerSecond()
{
    LARGE_INTEGER frequency;
    LARGE_INTEGER start;
    LARGE_INTEGER now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    const unsigned long long startCycles = CounterNow();
    // Spins for at least a tenth of a second by the performance counter. With a frequency of
    // 10,000,000 it waits for 1,000,000 ticks, and 300,000,000 counted cycles would then give 3e9
    // per second.
    do
        QueryPerformanceCounter(&now);
    while (now.QuadPart - start.QuadPart < frequency.QuadPart / 10);
    // Uses the time actually elapsed, since the last read may overshoot the tenth.
    const double seconds = double(now.QuadPart - start.QuadPart) / double(frequency.QuadPart);
    return double(CounterNow() - startCycles) / seconds;
}

// A limit as the table prints it, two decimals.
std::string Fixed(double value)
{
    char text[32];
    snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// JSON strings here are plain ASCII text of this program's own.
std::string Quoted(const std::string& text)
{
    std::string quoted = "\"";
    // Only quotes and backslashes are escaped; anything else is copied as it is.
    for (char c : text)
        quoted += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
    return quoted + "\"";
}

std::string SpreadJson(const std::string& name, const Spread& spread)
{
    char numbers[160];
    // Four significant digits for each number, with room in the buffer for all three.
    snprintf(numbers, sizeof numbers, "\"median\": %.4g, \"min\": %.4g, \"max\": %.4g", spread.median,
             spread.min, spread.max);
    return "{\"name\": " + Quoted(name) + ", " + numbers + "}";
}

}  // namespace

Machine ThisMachine()
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
#if defined(__aarch64__)
    const char* edition = "arm64";
#elif defined(_WIN64)
    const char* edition = "x64";
#else
    const char* edition = "x86";
#endif
    // The Wine wrapper says where this edition runs under a CPU emulator,
    // and names the emulator and its processor, which name the processor
    // where the system does not (an ARM64 Wine keeps no processor's name).
    char emulator[64] = "";
    // A nonzero length means the variable is set, which marks this run as emulated.
    const bool emulated = GetEnvironmentVariableA("VORNEL_EMULATED_CPU", emulator, sizeof emulator) != 0;
    const std::string brand = ProcessorBrand();
    // The emulator's name stands in only where no processor name was found. The counter's rate is
    // measured last and takes about a tenth of a second.
    return {brand == "unknown" && emulated ? emulator : brand, static_cast<unsigned>(info.dwNumberOfProcessors),
            System(), edition, emulated ? "emulated" : "native", CyclesPerSecond()};
}

// Each figure takes two rows: the subject's row with the differences and verdict, then the
// baseline's spread indented beneath it.
void PrintTable(const Machine& machine, int repetitions, const std::vector<Comparison>& figures)
{
    printf("Edition %s, %s; %s, %u logical processors, %s %.2f GHz; %s\n", machine.edition.c_str(),
           machine.run.c_str(), machine.processor.c_str(), machine.processors, counterName,
           machine.cyclesPerSecond / 1e9, machine.system.c_str());
    printf("Each figure: median, min and max of %d batches, subject and baseline alternating;\n"
           "added: the subject's median less the baseline's, also in %s cycles;\n"
           "noise: where a ratio target is near 1, how far from 1 the baseline timed against itself\n"
           "reaches in the middle half of its batches; a difference inside it is met, and a target\n"
           "narrower than it is not measurable here.\n\n",
           repetitions, counterName);
    printf("%-58s %-10s %10s %10s %10s %10s %9s %7s %-8s %s\n", "measure", "unit", "median", "min", "max",
           "added", "cycles", "ratio", "run", "target");
    for (const Comparison& figure : figures) {
        const Measure& measure = figure.measure;
        // Every limit the figure is held to; as Met() says, one that holds is enough.
        std::string target;
        // Builds the target text from the limits that are set, e.g. maxRatio 1.02 and maxAdded 0.1
        // give "ratio <= 1.02 or added <= 0.10 ".
        if (measure.maxRatio)
            target += "ratio <= " + Fixed(measure.maxRatio) + " ";
        if (measure.maxRatio && measure.maxAdded)
            target += "or ";
        if (measure.maxAdded)
            target += "added <= " + Fixed(measure.maxAdded) + " ";
        if (figure.noise >= 0)
            target += "noise " + Fixed(figure.noise) + " ";
        // Emulated wins over everything and replaces the whole text; after that, an unmeasurable
        // target is reported before met or missed is decided. A figure with no target prints an
        // empty target.
        if (figure.HasTarget())
            target = machine.Emulated()     ? "none (emulated)"
                     : !figure.Measurable() ? target + "not measurable here"
                                            : target + (figure.Met() ? "met" : "MISSED");
        // The sign is always shown on the added columns, so a subject faster than its baseline
        // reads as negative.
        printf("%-58s %-10s %10.2f %10.2f %10.2f %+10.2f %+9.1f %7.3f %-8s %s\n", measure.subject.c_str(),
               measure.unit.c_str(), figure.subject.median, figure.subject.min, figure.subject.max,
               figure.Added(), figure.AddedCycles(machine.cyclesPerSecond), figure.Ratio(), machine.run.c_str(), target.c_str());
        printf("  %-56s %-10s %10.2f %10.2f %10.2f\n", ("vs " + measure.baseline).c_str(),
               measure.unit.c_str(), figure.baseline.median, figure.baseline.min, figure.baseline.max);
    }
}

bool WriteJson(const std::string& path, const Machine& machine, int repetitions,
               const std::vector<Comparison>& figures)
{
    // "w" truncates any earlier results file at the same path.
    FILE* file = fopen(path.c_str(), "w");
    if (!file)
        return false;
    fprintf(file, "{\n  \"edition\": %s, \"run\": %s,\n", Quoted(machine.edition).c_str(),
            Quoted(machine.run).c_str());
    fprintf(file, "  \"machine\": {\"processor\": %s, \"processors\": %u, \"system\": %s, \"tscHz\": %.4g},\n",
            Quoted(machine.processor).c_str(), machine.processors, Quoted(machine.system).c_str(),
            machine.cyclesPerSecond);
    fprintf(file, "  \"repetitions\": %d,\n  \"figures\": [\n", repetitions);
    for (size_t i = 0; i < figures.size(); ++i) {
        const Comparison& figure = figures[i];
        const Measure& measure = figure.measure;
        fprintf(file, "    {\"unit\": %s, \"operationsPerBatch\": %d,\n", Quoted(measure.unit).c_str(),
                measure.operations);
        fprintf(file, "     \"subject\": %s,\n", SpreadJson(measure.subject, figure.subject).c_str());
        fprintf(file, "     \"baseline\": %s,\n", SpreadJson(measure.baseline, figure.baseline).c_str());
        fprintf(file, "     \"added\": %.4g, \"addedCycles\": %.4g, \"ratio\": %.4g, \"run\": %s,\n",
                figure.Added(), figure.AddedCycles(machine.cyclesPerSecond), figure.Ratio(), Quoted(machine.run).c_str());
        // A limit of 0 means none and is written as null; others get `to_string`'s six decimals.
        const auto limit = [](double value) { return value ? std::to_string(value) : std::string("null"); };
        // "met" is null whenever the table would not print met or MISSED: no target, an emulated
        // run, or an unmeasurable target.
        const bool judged = figure.HasTarget() && !machine.Emulated() && figure.Measurable();
        fprintf(file, "     \"maxRatio\": %s, \"maxAdded\": %s, \"noise\": %s, \"measurable\": %s, \"met\": %s}",
                limit(measure.maxRatio).c_str(), limit(measure.maxAdded).c_str(),
                figure.noise >= 0 ? std::to_string(figure.noise).c_str() : "null",
                figure.Measurable() ? "true" : "false", judged ? (figure.Met() ? "true" : "false") : "null");
        // A comma follows every figure but the last, keeping the array valid JSON.
        fprintf(file, "%s\n", i + 1 < figures.size() ? "," : "");
    }
    fprintf(file, "  ]\n}\n");
    // Buffered writes can fail only at close, so the result of `fclose` decides success.
    return fclose(file) == 0;
}
