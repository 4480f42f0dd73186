// OutputFile is one result file of a run, made so that its final name holds either the whole
// result or what it held before. Open creates a temporary file beside the final name (in the same
// folder, so that a rename moves it into place), Write appends to it, Finish puts it on disk and
// closes it, and Commit renames it into place; Discard, and the destructor of a file not
// committed, removes it. A name that cannot be renamed into is written directly instead:
// standard output ("-"), an existing FIFO or device, or a name such as /dev/stdout that stands
// for a file already open. What went to such a name stays there if the run fails.
//
// Every failure comes back as a message naming the file and the reason. One thread at a time.
#ifndef TKBGROUP_TOOLS_TKB_GROUP_OUTPUT_FILE_H_
#define TKBGROUP_TOOLS_TKB_GROUP_OUTPUT_FILE_H_

#include <string>

namespace tkbtool {

class OutputFile {
 public:
  // `path` "-" is standard output.
  explicit OutputFile(std::string path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the temporary file, or opens the direct output. False with *error set when the
  // folder is missing or not writable, or the direct output cannot be opened.
  bool Open(std::string* error);

  bool Write(const std::string& text, std::string* error);

  // Puts a temporary file on disk (fsync) and closes it; syncs a direct output that is a regular
  // file. Writes are not buffered, so nothing else is left to write.
  bool Finish(std::string* error);

  // Renames the finished temporary file to the final name and syncs the folder. Nothing to do
  // for a direct output.
  bool Commit(std::string* error);

  // Removes the temporary file, if any; the final name keeps what it held.
  void Discard();

  // The last failed write found no reader at the other end of a pipe (EPIPE).
  bool brokenPipe() const { return brokenPipe_; }

  const std::string& path() const { return path_; }

 private:
  bool OpenDirect(std::string* error);
  bool OpenTemporary(std::string* error);
  bool Failed(int errorNumber, std::string* error);

  const std::string path_;
  std::string target_;     // where the temporary file is renamed to (the link target for a link)
  std::string temporary_;  // empty for a direct output
  int fd_ = -1;
  bool ownsFd_ = false;  // false for standard output
  bool brokenPipe_ = false;
};

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_GROUP_OUTPUT_FILE_H_
