#pragma once

#include <stdexcept>
#include <string>

/** A problem to report to the user in one line, ending the command with a non-zero exit. */
struct Erreur : std::runtime_error
{
    explicit Erreur (const std::string& message)
        : std::runtime_error (message)
    {
    }
};
