#pragma once

/** Counts the heap allocations made by the calling thread while an instance is alive.
    Counts operator new in every build, and malloc too where no sanitizer owns it. */
class CompteurAllocations
{
public:
    CompteurAllocations();
    ~CompteurAllocations();

    long allocations() const;

private:
    long depart;
    bool actifAvant;
};
