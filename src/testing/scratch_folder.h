// ScratchFolder is a fresh, empty temporary folder for files a check writes (a reference data
// set, say); it is removed with everything in it when the object is destroyed. It needs no test
// framework, so fuzz targets use it as well as tests.
#ifndef TKBGROUP_TESTING_SCRATCH_FOLDER_H_
#define TKBGROUP_TESTING_SCRATCH_FOLDER_H_

#include <string>

namespace tkb {

class ScratchFolder {
 public:
  // Creates the folder under $TMPDIR (or /tmp). On failure path() is empty.
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // The folder, ending with '/', so that file names can be appended directly.
  const std::string& path() const { return path_; }

  // Writes `bytes` to the file `name` in the folder, replacing it. False when it cannot.
  bool WriteFile(const std::string& name, const std::string& bytes) const;

 private:
  std::string path_;
};

}  // namespace tkb

#endif  // TKBGROUP_TESTING_SCRATCH_FOLDER_H_
