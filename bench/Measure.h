#pragma once
// Timing of batches, and the spread of repeated batches.
#include <windows.h>

#include <algorithm>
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

struct Comparison {
    Measure measure;
    Spread subject;
    Spread baseline;

    double Ratio() const { return subject.median / baseline.median; }
    double Added() const { return subject.median - baseline.median; }
    double AddedCycles(double cyclesPerSecond) const { return Added() / measure.unitsPerSecond * cyclesPerSecond; }
    bool HasTarget() const { return measure.maxRatio != 0 || measure.maxAdded != 0; }
    bool Met() const
    {
        return (measure.maxRatio != 0 && Ratio() <= measure.maxRatio) ||
               (measure.maxAdded != 0 && Added() <= measure.maxAdded);
    }
};

// Runs subject and baseline batches alternately, so that a change in the
// machine's pace touches both alike; each batch, given its number of
// operations, answers its own seconds per operation, so that it can set up
// and clear away around the part it times.
template <typename SubjectBatch, typename BaselineBatch>
Comparison CompareBatches(const Measure& measure, int repetitions, SubjectBatch subject, BaselineBatch baseline)
{
    std::vector<double> subjectSamples;
    std::vector<double> baselineSamples;
    subject(measure.operations);  // warms caches, first-use paths and files
    baseline(measure.operations);
    for (int i = 0; i < repetitions; ++i) {
        subjectSamples.push_back(subject(measure.operations) * measure.unitsPerSecond);
        baselineSamples.push_back(baseline(measure.operations) * measure.unitsPerSecond);
    }
    return {measure, SpreadOf(subjectSamples), SpreadOf(baselineSamples)};
}

// Times subject and baseline, each a whole batch, in alternate batches.
template <typename Subject, typename Baseline>
Comparison Compare(const Measure& measure, int repetitions, Subject subject, Baseline baseline)
{
    return CompareBatches(
        measure, repetitions, [subject](int operations) { return SecondsPerOperation(operations, subject); },
        [baseline](int operations) { return SecondsPerOperation(operations, baseline); });
}
