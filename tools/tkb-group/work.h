// The units of work of the batch host, and their wire form between the parent process and its
// worker processes. A unit is one spell to group (a request document), or an input record that
// was rejected before grouping. Units travel in batches; each batch comes back as one result
// holding the finished output text of every output stream and the batch's summary counts, so
// the parent only concatenates.
#ifndef TKBGROUP_TOOLS_TKB_GROUP_WORK_H_
#define TKBGROUP_TOOLS_TKB_GROUP_WORK_H_

#include <cstdint>
#include <string>
#include <vector>

#include "summary.h"

namespace tkbtool {

struct WorkUnit {
  enum Kind : uint8_t { kRequest = 0, kRejected = 1 };
  Kind kind = kRequest;
  uint64_t line = 0;    // 1-based input line the unit starts on
  std::string spellId;  // CSV input: the spell's id
  std::string text;     // the request document, or the reason for the rejection
  // CSV input: the cells of the kept columns (--keep-columns) of each episode row, in row order.
  std::vector<std::vector<std::string>> kept;
};

struct WorkBatch {
  std::string inputName;  // for messages
  std::vector<WorkUnit> units;
};

// The output streams: JSONL responses, or the three CSV files; and the explanations of the spells
// asked for (--explain), beside either.
enum Stream {
  kJsonl = 0,
  kEpisodes = 1,
  kSpells = 2,
  kErrors = 3,
  kExplanations = 4,
  kStreamCount = 5
};

struct BatchResult {
  std::string output[kStreamCount];
  std::string messages;  // lines for standard error, in input order
  // When a comparison asks for them: a SpellGrouping for each unit, encoded (release_compare.h).
  std::string groupings;
  Summary summary;
};

void EncodeBatch(const WorkBatch& batch, std::string* wire);
bool DecodeBatch(const std::string& wire, WorkBatch* batch);
void EncodeResult(const BatchResult& result, std::string* wire);
bool DecodeResult(const std::string& wire, BatchResult* result);
void EncodeSummary(const Summary& summary, std::string* wire);
bool DecodeSummary(const std::string& wire, Summary* summary);

// Frames on a pipe: a 64-bit length and the bytes. False at the end of the stream or on error.
bool WriteFrame(int fd, const std::string& payload);
bool ReadFrame(int fd, std::string* payload);

// The two pipes to a process about to be forked, `down` to it and `up` from it, with room for a
// batch or a result each. False with *error set (naming `process`) and nothing left open when
// they cannot be made.
bool OpenPipePair(int down[2], int up[2], const std::string& process, std::string* error);

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_GROUP_WORK_H_
