// SecondRelease groups the batches of a run a second time, under another release of the reference
// data, for a comparison of the two. The plug-in holds one processor per process, so the second
// release lives in a process of its own, forked from the prepared host: it prepares the plug-in
// over the second data folder and groups what it is sent through RunBatches, in worker processes
// of its own when asked for more than one job, answering each batch with the groupings of its
// units (release_compare.h) in the order the batches were sent.
//
// The caller must start it before it starts any thread of its own (a fork copies only the
// calling thread, and a lock another thread held would stay held in the child). Send is called
// from one thread and Receive from one thread, which may be another; the rest from the thread that
// started it.
#ifndef TKBGROUP_TOOLS_TKB_GROUP_SECOND_RELEASE_H_
#define TKBGROUP_TOOLS_TKB_GROUP_SECOND_RELEASE_H_

#include <sys/types.h>

#include <string>

#include "host_setup.h"
#include "plugin_library.h"
#include "provenance.h"
#include "schema.h"
#include "tariff.h"
#include "work.h"

namespace tkbtool {

class SecondRelease {
 public:
  SecondRelease() = default;
  // Stops the process if it still runs.
  ~SecondRelease();
  SecondRelease(const SecondRelease&) = delete;
  SecondRelease& operator=(const SecondRelease&) = delete;

  // Starts the process, which prepares the loaded `plugin` over `options.data` with the key of
  // `options.keyFile` (else $TKB_DATA_KEY, else the built-in one). `option` names the data folder
  // in messages ("--compare"), `tool` the program its own messages name; `tariff` (null: none)
  // prices its groupings. Returns once the data is prepared and its files are recorded for the
  // run's provenance (provenance(), descriptions()): false with *error set when it does not
  // prepare, the process cannot be started or the files cannot be read.
  bool Start(const char* tool, PluginLibrary* plugin, const HostOptions& options,
             const std::string& option, const ModeSchema* csvMode, const Tariff* tariff, int jobs,
             bool forkOne, std::string* error);

  // The record of the release's data and its TKB descriptions, once started.
  const Provenance& provenance() const { return provenance_; }
  const TkbDescriptions& descriptions() const { return descriptions_; }

  bool Send(const WorkBatch& batch, std::string* error);

  // The groupings of the next batch sent and not yet received.
  bool Receive(std::string* groupings, std::string* error);

  // After the last batch: ends the process's input and waits for it, false with *error set when
  // it did not end well.
  bool Finish(std::string* error);

 private:
  std::string Lost(int readErrno);
  void Stop();

  std::string option_;
  pid_t pid_ = -1;
  int toProcess_ = -1;
  int fromProcess_ = -1;
  Provenance provenance_;
  TkbDescriptions descriptions_;
  std::string ending_;  // how the process ended, once waited for ("" when it ended well)
  std::string sendWire_;
  std::string receiveWire_;
};

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_GROUP_SECOND_RELEASE_H_
