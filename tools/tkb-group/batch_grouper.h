// BatchGrouper groups the units of a batch through the plug-in and renders the finished output:
// the responses as JSONL, or the episode, spell and error rows of the CSV output of one mode.
// It also counts the batch's summary. It runs in a worker process (or in the only process with
// one job); the plug-in must be prepared before the first batch.
#ifndef TKBGROUP_TOOLS_TKB_GROUP_BATCH_GROUPER_H_
#define TKBGROUP_TOOLS_TKB_GROUP_BATCH_GROUPER_H_

#include <rapidjson/document.h>

#include <optional>
#include <string>
#include <vector>

#include "explain_output.h"
#include "plugin_library.h"
#include "pricing.h"
#include "response_tally.h"
#include "schema.h"
#include "work.h"

namespace tkbtool {

class BatchGrouper {
 public:
  // `csvMode` null: JSONL output. `tariff` null: no prices. The pointers must outlive the
  // grouper. With a tariff, the CSV rows get their price columns (csvMode->priced must be set),
  // the JSONL responses their price members, and the summary the totals. `explain` null: no
  // explanations; else the spells it wants are grouped through the plug-in's explaining call,
  // which must be loaded, and their lines go to the stream kExplanations.
  BatchGrouper(PluginLibrary* plugin, const ModeSchema* csvMode, const Tariff* tariff = nullptr,
               const ExplainSelection* explain = nullptr)
      : plugin_(plugin), csvMode_(csvMode), tariff_(tariff), explain_(explain) {}
  BatchGrouper(const BatchGrouper&) = delete;
  BatchGrouper& operator=(const BatchGrouper&) = delete;

  void Run(const WorkBatch& batch, BatchResult* result);

  // Has Run record what became of each unit in the result's groupings, for a comparison of two
  // releases of the reference data.
  void RecordGroupings(bool record) { recordGroupings_ = record; }

  // The header rows of the three CSV files for `mode`.
  static std::string EpisodesHeader(const ModeSchema& mode);
  static std::string SpellsHeader(const ModeSchema& mode);
  static std::string ErrorsHeader();

 private:
  // What the plug-in answered to one unit of the batch: its response, or that it did not fit
  // the bound; or, not sent to the plug-in, the other mode a request of CSV output names.
  // What a request says of itself: its "Group" and its spell's "Id" ("" when absent, or when the
  // text is no JSON object).
  struct RequestHeader {
    std::string group;
    std::string spellId;
  };
  struct Answer {
    std::string response;
    bool fits = false;
    std::vector<std::string> added;       // the items of its price the request was asked for
    std::string otherMode;                // "" when the request was sent
    std::string spellId;                  // of a request of another mode
    std::string explanation;              // its line of the explanations, for a spell explained
    std::string explanationProblem;       // why that line gives no explanation, or ""
    std::optional<RequestHeader> header;  // of the unit's request, once read
  };
  // The header of the unit's request, read at most once for the answer.
  static const RequestHeader& HeaderOf(const WorkUnit& unit, Answer* answer);
  // The header of a request as parsed.
  static RequestHeader ReadHeader(const rapidjson::Document& document);
  // Groups each unit of the batch into answers_, in order.
  void GroupAll(const WorkBatch& batch);
  // The plug-in's answer to `request` (the unit's, or what pricing makes of it), as
  // PluginLibrary::Process gives it; a spell to explain also gets its explanation line.
  bool Group(const WorkUnit& unit, const std::string& request, Answer* answer);
  // Whether the unit's spell is one to explain; its mode and id are set when it is.
  bool Explains(const WorkUnit& unit, Answer* answer, std::string* mode,
                std::string* spellId) const;
  // Takes the answer to a unit into the result: its output lines or rows, its counts and price,
  // and its explanation line.
  void TakeResponse(const WorkBatch& batch, const WorkUnit& unit, Answer& answer,
                    BatchResult* result);
  // Adds the grouping of a unit taken in with `outcome` (its answer `answer`) to the result.
  void RecordGrouping(const WorkUnit& unit, Outcome outcome, Answer* answer, BatchResult* result);

  PluginLibrary* plugin_;
  const ModeSchema* csvMode_;
  const Tariff* tariff_;
  const ExplainSelection* explain_;
  std::string request_;          // a request asked for the items of its price
  std::vector<Answer> answers_;  // by unit; kept from batch to batch for their memory
  ResponseTally tally_;
  bool recordGroupings_ = false;
  std::optional<UnitPrice> spellPrice_;  // of the unit being taken in, for its grouping
};

// Where the CSV rows of a response go, one row of cells at a time: tkb-group's output files, or
// the tables that the hosts' C interface (include/tkbgroup/extract.h) gives its caller.
class CsvRowSink {
 public:
  virtual ~CsvRowSink() = default;
  virtual void Row(Stream stream, const std::vector<std::string>& cells) = 0;
};

// The rows the CSV output of `mode` holds for `response`, the response text to the request of
// spell `spellId`, as tkb-group writes them. A text that is no grouping response (the plug-in
// answers "{}" to a text that is no request) gets the one error row of level "input" that
// tkb-group writes then, with `label` (where the spell starts) as its value; false then. With
// `tariff` (and mode.priced set) the rows carry their prices.
bool RenderCsvResponse(const std::string& response, const ModeSchema& mode,
                       const std::string& spellId, const std::string& label, CsvRowSink* sink,
                       const Tariff* tariff = nullptr);

// The error row of level "input" of a record that got no grouping: `label` says where it is.
std::vector<std::string> InputErrorRow(const std::string& spellId, const std::string& message,
                                       const std::string& label);

// The column names of one of the three CSV outputs of `mode`.
std::vector<std::string> CsvColumns(Stream stream, const ModeSchema& mode);

// The JSON object {"Error": message}, written where a response was expected and none can be
// given.
std::string ErrorObject(const std::string& message);

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_GROUP_BATCH_GROUPER_H_
