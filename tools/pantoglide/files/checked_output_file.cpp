#include "files/checked_output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace cli {

CheckedOutputFile::CheckedOutputFile(const std::string& path)
    : IOProxy(path, IOProxy::Write),
      fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)) {
  if (fd_ < 0) Fail(errno);
}

CheckedOutputFile::~CheckedOutputFile() { close(); }

void CheckedOutputFile::Fail(int error) {
  if (first_error_ == 0) first_error_ = error != 0 ? error : EIO;
}

void CheckedOutputFile::close() {
  if (fd_ < 0) return;
  // A network disk may report a lost write only here.
  if (::close(fd_) != 0) Fail(errno);
  fd_ = -1;
  m_mode = Closed;
}

bool CheckedOutputFile::seek(int64_t offset) {
  if (offset < 0) return false;
  m_pos = offset;
  return true;
}

// Written only, as OpenImageIO's own file proxy is when writing: a writer
// that tries to read back (TIFF's, looking for an earlier directory) must
// find nothing, or it takes its output for one to append to.
size_t CheckedOutputFile::read(void*, size_t) { return 0; }

size_t CheckedOutputFile::write(const void* buffer, size_t size) {
  const size_t n = pwrite(buffer, size, m_pos);
  m_pos += static_cast<int64_t>(n);
  return n;
}

size_t CheckedOutputFile::pread(void*, size_t, int64_t) { return 0; }

size_t CheckedOutputFile::pwrite(const void* buffer, size_t size, int64_t offset) {
  if (fd_ < 0) {
    Fail(EBADF);
    return 0;
  }
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(fd_, static_cast<const char*>(buffer) + done, size - done,
                               static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Fail(n < 0 ? errno : ENOSPC);
      break;
    }
    done += static_cast<size_t>(n);
  }
  return done;
}

size_t CheckedOutputFile::size() const {
  struct stat info {};
  if (fd_ < 0 || ::fstat(fd_, &info) != 0) return 0;
  return static_cast<size_t>(info.st_size);
}

std::string CheckedOutputFile::Finish() {
  close();
  return first_error_ == 0 ? std::string()
                           : std::error_code(first_error_, std::generic_category()).message();
}

}  // namespace cli
