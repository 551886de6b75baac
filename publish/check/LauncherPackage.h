#pragma once

#include <string>

// The launcher package as a launcher unpacks it: a 7z archive holding exactly one file,
// "RidaVadoz.new", decoded with the launcher's own coders and checked against its CRCs.
// The program's bytes, or false and what a launcher would find wrong.
bool ReadLauncherProgram(const std::string& packagePath, std::string& program, std::string& fault);
