#pragma once

#include <string>

// Removes what a killed or closed run left behind that no later run can use: part files
// of the old kind (beside their target, with nothing to resume them by) in the game
// directory and the temporary folder, the copies a killed self-update left beside the
// launcher, and the extraction's staging folders with everything in them (the game
// directory's own and those it lists on other volumes). Downloads kept for a later run (the
// download folder) stay. Both folders end in "\".
void RemoveLeftoverTemporaryFiles(const std::string& gameDirectory, const std::string& temporaryDirectory);
