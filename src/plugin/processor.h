// Processor is the one object behind the exported functions: it owns the reference data store,
// the mode registry and one object of each grouping mode for the life of the process, prepares
// them over a data folder, groups one request per Process call and writes the schema.
//
// The library holds one Processor (see exports.cc); tests may construct their own. Calls must be
// serialised. No member lets an exception escape: every failure is a result.
#ifndef TKBGROUP_PLUGIN_PROCESSOR_H_
#define TKBGROUP_PLUGIN_PROCESSOR_H_

#include <cstdint>
#include <memory>

#include "explain/reference_names.h"
#include "modes/apc/apc_processor.h"
#include "modes/critical_care/acc_processor.h"
#include "modes/critical_care/ncc_processor.h"
#include "modes/critical_care/pcc_processor.h"
#include "modes/other/em_processor.h"
#include "modes/other/nac_processor.h"
#include "modes/other/renal_processor.h"
#include "plugin/mode_processor.h"
#include "refdata/reference_data_store.h"
#include "tkbgroup/plugin.h"

namespace tkb {

class Request;
class Trace;
struct ResponseItems;

class Processor : public IProcessor {
 public:
  Processor();
  ~Processor() override;
  Processor(const Processor&) = delete;
  Processor& operator=(const Processor&) = delete;

  // Groups one request (NUL-terminated JSON, or null) into `response`; returns the count of
  // characters produced, 0 when the buffer is null or smaller than 256 bytes. `reserved` is not
  // read.
  uint32_t Process(void* reserved, const char* request, char* response,
                   uint32_t responseSize) override;
  // The same as Process, and also writes the explanation document of the grouping into
  // `explanation` (count-and-cut as for the response; the count goes to *explanationCount unless
  // that is null). Nothing is grouped, and both counts are 0, when the response buffer is null or
  // smaller than 256 bytes.
  uint32_t ProcessExplained(void* reserved, const char* request, char* response,
                            uint32_t responseSize, char* explanation, uint32_t explanationSize,
                            uint32_t* explanationCount);
  // Writes the schema document; a null buffer or a size of 0 stores nothing but still counts.
  uint32_t GetSchema(char* buffer, uint32_t bufferSize) override;
  // Loads the store from `dataPath` (which must end with a folder separator), registers the
  // built modes and initialises every registered mode. True when the store loaded and every mode
  // initialised. A failed load leaves no mode registered until a later preparation succeeds.
  // What became of it is kept as preparation().
  bool Prepare(const char* dataPath) override;

  // Why the last Prepare failed (the first fault, see LoadStatus), or ok after one that
  // succeeded and before the first.
  const LoadStatus& preparation() const { return preparation_; }

  // The data key of every later Prepare. False, and the key unchanged, for a null or empty key.
  bool SetDataKey(const char* key);

  // Registers `mode` under its Name, replacing any mode of that name. The mode must outlive the
  // Processor or the next failed preparation. Preparation keeps it registered (a built mode of
  // the same name does not replace it) and initialises it with the others.
  void RegisterModeForTesting(IModeProcessor* mode);

 private:
  // Groups `text` into `response`; with a trace, also traces the grouping (and sets *traced once
  // the request was read and grouped under it).
  uint32_t Group(const char* text, char* response, uint32_t responseSize, Trace* trace = nullptr,
                 bool* traced = nullptr);
  // Hands the spell to the mode the request names; false unless the mode grouped it.
  bool Dispatch(const Request& request, Spell* spell, ResponseItems* items);
  LoadStatus PrepareModes(const char* dataPath);
  void RegisterModes();
  // The fault of the first mode that did not initialise, or ok.
  LoadStatus InitialiseModes();

  ReferenceDataStore store_;
  LoadStatus preparation_;
  ModeRegistry registry_;
  RenalProcessor renal_;
  NCCProcessor ncc_;
  NACProcessor nac_;
  ACCProcessor acc_;
  APCProcessor apc_;
  EMProcessor em_;
  PCCProcessor pcc_;
  // Reused by every request for its parsed document, so that a request of ordinary size is
  // parsed without allocating.
  std::unique_ptr<char[]> parseScratch_;
  // The names of the store's records, for explanations; built at the first explaining call after
  // each preparation.
  ReferenceNames names_;
};

}  // namespace tkb

#endif  // TKBGROUP_PLUGIN_PROCESSOR_H_
