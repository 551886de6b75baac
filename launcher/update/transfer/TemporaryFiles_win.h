#pragma once

#include <string>

// Removes what a killed run left behind: unfinished downloads (names ending in
// kDownloadPartSuffix) in the game directory and the temporary folder, and the extraction
// staging folder of the game directory with everything in it. Both folders end in "\".
void RemoveLeftoverTemporaryFiles(const std::string& gameDirectory, const std::string& temporaryDirectory);
