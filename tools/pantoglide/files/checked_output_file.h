// A file that an image library writes through, with every write and the
// close checked. Image writers do not all look at what their writes
// return (a PNG on a full disk comes out short and "written"); this file
// remembers the first failure so the caller can refuse the result.
#pragma once

#include <OpenImageIO/filesystem.h>

#include <cstdint>
#include <string>

namespace cli {

class CheckedOutputFile final : public OIIO::Filesystem::IOProxy {
 public:
  // Creates (or empties) the file at `path`; a failure is kept for Finish.
  explicit CheckedOutputFile(const std::string& path);
  ~CheckedOutputFile() override;
  CheckedOutputFile(const CheckedOutputFile&) = delete;
  CheckedOutputFile& operator=(const CheckedOutputFile&) = delete;

  const char* proxytype() const override { return "checked file"; }
  void close() override;
  bool seek(int64_t offset) override;
  size_t read(void* buffer, size_t size) override;
  size_t write(const void* buffer, size_t size) override;
  size_t pread(void* buffer, size_t size, int64_t offset) override;
  size_t pwrite(const void* buffer, size_t size, int64_t offset) override;
  size_t size() const override;

  // Closes the file and says why it is not whole: the first failed write
  // or the failed close, as the system names it; empty when all went in.
  std::string Finish();
  // Whether a write has failed already: the writer is stopped at once
  // rather than left to encode the rest of the picture for nothing.
  bool Failed() const { return first_error_ != 0; }

 private:
  void Fail(int error);

  int fd_ = -1;
  int first_error_ = 0;
};

}  // namespace cli
