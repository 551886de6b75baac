/*
 * Runs the 7zz program as a child process and parses its technical listing for item names.
 * RunSevenZip forks, optionally routes the child's stdout into a pipe, and succeeds only on a
 * normal exit with status 0.
 */
#include "publish/SevenZip.h"

#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

namespace {

constexpr char kSevenZip[] = "7zz";

}  // namespace

bool RunSevenZip(const std::string& folder, const std::vector<std::string>& arguments, std::string* output) {
  int pipeEnds[2] = {-1, -1};
  if (output != nullptr && ::pipe(pipeEnds) != 0) return false;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(kSevenZip));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = ::fork();
  if (child == 0) {
    if (output != nullptr) {
      ::dup2(pipeEnds[1], STDOUT_FILENO);
      ::close(pipeEnds[0]);
      ::close(pipeEnds[1]);
    }
    // 126 marks a failed chdir and 127 a failed exec (execvp searches PATH); the caller sees both
    // as false.
    if (!folder.empty() && ::chdir(folder.c_str()) != 0) ::_exit(126);
    ::execvp(kSevenZip, argv.data());
    ::_exit(127);
  }
  // The parent closes its write end so read sees end of file once the child exits, and drains the
  // pipe before waiting so a full pipe cannot stall the child; a failed fork skips the reading.
  if (output != nullptr) {
    ::close(pipeEnds[1]);
    output->clear();
    char buffer[65536];
    ssize_t got;
    while (child > 0 && (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
      output->append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeEnds[0]);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool ListArchiveItems(const std::string& archive, std::vector<std::string>& names) {
  std::string listing;
  if (!RunSevenZip("", {"l", "-slt", "-ba", archive}, &listing)) return false;
  names.clear();
  std::istringstream lines(listing);
  std::string line;
  while (std::getline(lines, line)) {
    // 7 is the length of "Path = "; all other listing lines are ignored.
    if (line.rfind("Path = ", 0) == 0) names.push_back(line.substr(7));
  }
  return true;
}
