#pragma once

#include <map>
#include <string>

// A folder's tree: relative path -> content; folders end in "\" and have no content.
using Tree = std::map<std::string, std::string>;
Tree ReadTree(std::string folder);
// Writes the tree's files and folders below `folder` (made as needed).
bool WriteTree(std::string folder, const Tree& tree);
// The tree's names, in order, separated by blanks.
std::string Names(const Tree& tree);
// Same names and contents, without printing megabytes when they differ.
void ExpectSameTree(const Tree& actual, const Tree& expected, const std::string& what);
