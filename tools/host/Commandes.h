#pragma once

#include <string>
#include <vector>

/** The host's commands; each returns the process exit code and throws Erreur for a problem. */
int commandeInfo (const std::vector<std::string>& arguments);
int commandeProcess (const std::vector<std::string>& arguments);
int commandeDemo (const std::vector<std::string>& arguments);
int commandeEditor (const std::vector<std::string>& arguments);
/** Opens the plug-in's view as a host that never sends a content scale (Windows only). */
int commandeView (const std::vector<std::string>& arguments);
