/*
 * Runs 7zz as a child process with fork and execvp, and can pipe its standard output to a sink.
 * ListArchive turns the `l -slt -ba` listing into entries. StreamArchiveFiles runs `x -so` and
 * cuts that single output stream into files by the listed sizes, calling ArchiveFileSink Begin,
 * Bytes and End in order. A failing 7zz, a refusing sink or a size mismatch fails the whole call.
 */
#include "publish/files/SevenZip.h"

#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

namespace {

constexpr char kSevenZip[] = "7zz";

}  // namespace

// A pipe is made only when there is a sink; without one, the child writes to this process's
// standard output.
bool RunSevenZip(const std::string& folder, const std::vector<std::string>& arguments, const OutputSink& sink) {
  int pipeEnds[2] = {-1, -1};
  if (sink && ::pipe(pipeEnds) != 0) return false;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(kSevenZip));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = ::fork();
  // In the child, a failed chdir exits 126 and a failed exec exits 127, and either non-zero status
  // makes the parent return false.
  if (child == 0) {
    if (sink) {
      ::dup2(pipeEnds[1], STDOUT_FILENO);
      ::close(pipeEnds[0]);
      ::close(pipeEnds[1]);
    }
    if (!folder.empty() && ::chdir(folder.c_str()) != 0) ::_exit(126);
    ::execvp(kSevenZip, argv.data());
    ::_exit(127);
  }
  bool taken = true;
  if (sink) {
    ::close(pipeEnds[1]);
    char buffer[1 << 16];
    ssize_t got;
    // child > 0 skips reading when fork failed, and the later waitpid check then returns false.
    while (child > 0 && taken && (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
      taken = sink(buffer, static_cast<std::size_t>(got));
    }
    // Closing our end stops a 7zz the sink no longer listens to.
    ::close(pipeEnds[0]);
  }
  int status = 0;
  // Success needs a normal exit with status 0, and the sink must never have refused data.
  bool exited = child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return exited && taken;
}

bool RunSevenZip(const std::string& folder, const std::vector<std::string>& arguments, std::string* output) {
  if (output == nullptr) return RunSevenZip(folder, arguments, OutputSink());
  // Cleared first, so on failure it holds whatever 7zz printed before failing.
  output->clear();
  return RunSevenZip(folder, arguments, [output](const char* data, std::size_t size) {
    output->append(data, size);
    return true;
  });
}

bool ListArchive(const std::string& archive, std::vector<ArchiveEntry>& entries) {
  std::string listing;
  // entries is cleared only after 7zz succeeds, so a failed run leaves the caller's list
  // untouched.
  if (!RunSevenZip("", {"l", "-slt", "-ba", archive}, &listing)) return false;
  entries.clear();
  std::istringstream lines(listing);
  std::string line;
  while (std::getline(lines, line)) {
    // Each "Path = " line starts a new entry; Size and Attributes lines before the first path are
    // ignored.
    if (line.rfind("Path = ", 0) == 0) {
      entries.emplace_back();
      entries.back().path = line.substr(7);
    } else if (!entries.empty() && line.rfind("Size = ", 0) == 0) {
      // A size that is not a number parses as 0.
      entries.back().size = std::strtoull(line.c_str() + 7, nullptr, 10);
    } else if (!entries.empty() && line.rfind("Attributes = D", 0) == 0) {
      entries.back().folder = true;
    }
  }
  return true;
}

bool ListArchiveItems(const std::string& archive, std::vector<std::string>& names) {
  std::vector<ArchiveEntry> entries;
  if (!ListArchive(archive, entries)) return false;
  names.clear();
  for (const ArchiveEntry& entry : entries) names.push_back(entry.path);
  return true;
}

bool StreamArchiveFiles(const std::string& archive, const std::vector<ArchiveEntry>& entries, ArchiveFileSink& sink) {
  // index is the current entry, left is the number of its bytes still due, and open is true while
  // a file with bytes has begun but not ended.
  std::size_t index = 0;
  std::uint64_t left = 0;
  bool open = false;
  // Begins the next file that has bytes, ending the empty ones on the way.
  auto next = [&]() {
    // For [folder, a (0 bytes), b (5 bytes)] this skips the folder, calls Begin and End for a, and
    // then Begins b with left = 5.
    for (; index < entries.size(); ++index) {
      if (entries[index].folder) continue;
      if (!sink.Begin(index, entries[index])) return false;
      if (entries[index].size != 0) {
        left = entries[index].size;
        open = true;
        return true;
      }
      if (!sink.End()) return false;
    }
    return true;
  };
  // Files before the first byte are handled before 7zz runs; if every file is empty, all of them
  // end here.
  if (!next()) return false;
  bool ok = RunSevenZip("", {"x", "-so", "-bd", archive}, [&](const char* data, std::size_t size) {
    while (size != 0) {
      if (!open) return false;  // more bytes than the listing has room for
      // A chunk can span files: 8 bytes with left = 5 give 5 to the current file, End it, then
      // give 3 to the next one.
      std::size_t piece = size < left ? size : static_cast<std::size_t>(left);
      if (!sink.Bytes(data, piece)) return false;
      data += piece;
      size -= piece;
      left -= piece;
      if (left == 0) {
        open = false;
        if (!sink.End()) return false;
        ++index;
        if (!next()) return false;
      }
    }
    return true;
  });
  // After 7zz ends, the last file must be complete and every entry used; fewer bytes than listed
  // leave open true, and the call fails.
  return ok && !open && index >= entries.size();
}
