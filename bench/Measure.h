#pragma once
// Timing of batches, and the spread of repeated batches.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

struct Spread {
    double median;
    double min;
    double max;
};

inline Spread SpreadOf(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2], samples.front(), samples.back()};
}

// Seconds per operation of one batch of operations.
template <typename Body>
double SecondsPerOperation(int operations, Body body)
{
    LARGE_INTEGER frequency;
    LARGE_INTEGER start;
    LARGE_INTEGER end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    body(operations);
    QueryPerformanceCounter(&end);
    return double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart) / operations;
}

// What one figure compares, and how it is shown.
struct Measure {
    std::string subject;
    std::string baseline;
    std::string unit;
    double unitsPerSecond;
    // The limits: the figure is held to one or both, and meets its target
    // when either holds.
    double maxRatio;  // the greatest subject/baseline ratio allowed, or 0 for none
    double maxAdded;  // the most the subject may add to the baseline, in `unit`, or 0 for none
    int operations;   // per batch
};

// A figure whose target is a ratio this near 1 can drown in the machine's
// own spread: its baseline is also timed against itself (an A/A pair).
inline constexpr double nearOneRatio = 1.1;

struct Comparison {
    Measure measure;
    Spread subject;
    Spread baseline;
    // With an A/A pair: how far from 1 the middle half of its batch ratios
    // reaches, the noise any ratio of this run carries; -1 without one.
    double noise = -1;

    double Ratio() const { return subject.median / baseline.median; }
    double Added() const { return subject.median - baseline.median; }
    double AddedCycles(double cyclesPerSecond) const { return Added() / measure.unitsPerSecond * cyclesPerSecond; }
    bool HasTarget() const { return measure.maxRatio != 0 || measure.maxAdded != 0; }
    // A ratio target narrower than the noise cannot be judged in this run.
    bool Measurable() const { return noise < 0 || noise <= measure.maxRatio - 1; }
    // Met inside the target, or where the subject's difference lies inside
    // the noise the A/A pair shows.
    bool Met() const
    {
        return (measure.maxRatio != 0 && Ratio() <= measure.maxRatio) ||
               (noise >= 0 && Ratio() - 1 <= noise) || (measure.maxAdded != 0 && Added() <= measure.maxAdded);
    }
};

// How far from 1 the middle half of `ratios` reaches.
inline double NoiseOf(std::vector<double> ratios)
{
    std::sort(ratios.begin(), ratios.end());
    const double low = ratios[ratios.size() / 4];
    const double high = ratios[ratios.size() * 3 / 4];
    return std::max(std::abs(low - 1), std::abs(high - 1));
}

// Runs subject and baseline batches alternately, so that a change in the
// machine's pace touches both alike; each batch, given its number of
// operations, answers its own seconds per operation, so that it can set up
// and clear away around the part it times. A figure whose ratio target is
// near 1 times a second baseline batch after each, for its noise.
template <typename SubjectBatch, typename BaselineBatch>
Comparison CompareBatches(const Measure& measure, int repetitions, SubjectBatch subject, BaselineBatch baseline)
{
    const bool pairBaseline = measure.maxRatio != 0 && measure.maxRatio <= nearOneRatio;
    std::vector<double> subjectSamples;
    std::vector<double> baselineSamples;
    std::vector<double> againstItself;
    subject(measure.operations);  // warms caches, first-use paths and files
    baseline(measure.operations);
    for (int i = 0; i < repetitions; ++i) {
        subjectSamples.push_back(subject(measure.operations) * measure.unitsPerSecond);
        baselineSamples.push_back(baseline(measure.operations) * measure.unitsPerSecond);
        if (pairBaseline)
            againstItself.push_back(baseline(measure.operations) * measure.unitsPerSecond / baselineSamples.back());
    }
    return {measure, SpreadOf(subjectSamples), SpreadOf(baselineSamples), pairBaseline ? NoiseOf(againstItself) : -1};
}

// Times subject and baseline, each a whole batch, in alternate batches.
template <typename Subject, typename Baseline>
Comparison Compare(const Measure& measure, int repetitions, Subject subject, Baseline baseline)
{
    return CompareBatches(
        measure, repetitions, [subject](int operations) { return SecondsPerOperation(operations, subject); },
        [baseline](int operations) { return SecondsPerOperation(operations, baseline); });
}
