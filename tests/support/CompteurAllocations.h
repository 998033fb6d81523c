#pragma once

/** Counts the heap allocations made by the calling thread while an instance is alive.
    Counts malloc and operator new alike, in the sanitizer builds too. */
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
