#pragma once
// The memory a stretch of work adds at its peak (Linux /proc/self/status),
// for checks and benchmarks that memory stays flat.
#include <QtGlobal>

class PeakMemory {
public:
    // Starts from the memory in use now: freed memory is handed back and
    // the peak started again where the system allows it, else from the
    // peak so far (which only hides growth, never invents it).
    PeakMemory();
    // kB added at the peak since construction; -1 when it cannot be read.
    qint64 GrowthKb() const;
    // False in a build with AddressSanitizer: its shadow memory, red zones
    // and quarantine of freed blocks swell every figure, so checks of a
    // bound on memory hold only in the plain build.
    static bool Meaningful();

private:
    qint64 m_before = -1;
};
