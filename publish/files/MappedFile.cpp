/*
 * Maps a regular file read-only with mmap. The descriptor is closed at once because the mapping
 * stays valid without it, and the destructor unmaps it.
 */
#include "publish/files/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

MappedFile::MappedFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat info;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    size_ = static_cast<std::uint64_t>(info.st_size);
    // A zero-length mapping cannot be made, so an empty file is open with null data.
    if (size_ == 0) {
      open_ = true;
    } else {
      void* view = ::mmap(nullptr, static_cast<std::size_t>(size_), PROT_READ, MAP_PRIVATE, fd, 0);
      if (view != MAP_FAILED) {
        data_ = static_cast<const unsigned char*>(view);
        open_ = true;
      }
    }
  }
  ::close(fd);
}

MappedFile::~MappedFile() {
  if (data_ != nullptr) ::munmap(const_cast<unsigned char*>(data_), static_cast<std::size_t>(size_));
}
