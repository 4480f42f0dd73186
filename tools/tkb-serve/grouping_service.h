// GroupingService is the one door of the web server into the plug-in. The plug-in takes one call
// at a time, while the server answers requests on several threads, so every call goes through
// this object under one mutex. It also keeps the schema document (the same for every call after
// preparation), what the batch code needs to know of each mode, and what the summaries of the
// uploads give beside their counts: the record of the set-up and the TKB descriptions.
#ifndef TKBGROUP_TOOLS_TKB_SERVE_GROUPING_SERVICE_H_
#define TKBGROUP_TOOLS_TKB_SERVE_GROUPING_SERVICE_H_

#include <map>
#include <memory>
#include <string>

#include "host_setup.h"
#include "plugin_library.h"
#include "pricing.h"
#include "provenance.h"
#include "schema.h"
#include "second_release.h"
#include "thread_annotations.h"
#include "tkb_descriptions.h"
#include "work.h"

namespace tkbtool {

class GroupingService {
 public:
  // `plugin` must be loaded and prepared, and must outlive the service; nothing else may call it
  // while the service exists.
  explicit GroupingService(PluginLibrary* plugin) : plugin_(plugin) {}
  GroupingService(const GroupingService&) = delete;
  GroupingService& operator=(const GroupingService&) = delete;

  // Reads the schema document once, and records the set-up that `host` describes (the plug-in
  // must have been prepared with it). False with *error set when the plug-in's document does not
  // parse, or a data file cannot be read.
  bool Start(const HostOptions& host, std::string* error);

  // Prices what the service groups with the tariff at `path` from now on: the answers of Group
  // get the price members, the batches the price columns and totals. Call before serving. False
  // with *error set, naming the file, line and column, when the tariff cannot be used.
  bool LoadTariff(const std::string& path, std::string* error);
  // The tariff, or null when there is none.
  const Tariff* tariff() const { return tariff_.get(); }

  // The plug-in's response to one request document, in *response. False, with *response the
  // error object to answer instead, when the response is longer than the plug-in's bound.
  bool Group(const std::string& request, std::string* response);

  // Whether the plug-in can explain its groupings; when it cannot, explainingProblem() says so.
  bool canExplain() const { return explainingProblem_.empty(); }
  const std::string& explainingProblem() const { return explainingProblem_; }

  // The plug-in's response to one request document and its explanation of the grouping, in
  // *answer as {"Response": ..., "Explanation": ...}. False, with *answer the error object to
  // answer instead, when either is longer than the plug-in's bound or the explanation is no
  // JSON document. Only when canExplain().
  bool Explain(const std::string& request, std::string* answer);

  // Groups the units of `batch` as tkb-group does (`csvMode` null: JSONL output) into *result.
  void GroupBatch(const WorkBatch& batch, const ModeSchema* csvMode, BatchResult* result);

  // The release of the reference data that uploads are compared with (`release` names its data
  // folder and key file), in a process of its own: to be started before the server starts any
  // thread, and after LoadTariff, whose tariff prices its spells too. False with *error set when
  // its data cannot be read or does not prepare.
  bool StartComparison(const HostOptions& release, std::string* error);
  bool comparing() const { return comparing_; }

  // GroupBatch, with the groupings of the units recorded in *result and those of the release
  // compared with in *groupings. False with *error set when that release's process fails.
  bool GroupBatchCompared(const WorkBatch& batch, const ModeSchema* csvMode, BatchResult* result,
                          std::string* groupings, std::string* error);

  // The provenance and TKB descriptions of the release compared with, and the document of
  // /api/compare: its data folder, files and key, or {} when the server compares with none.
  const Provenance& compareProvenance() const { return compared_.provenance(); }
  const TkbDescriptions& compareDescriptions() const { return compared_.descriptions(); }
  const std::string& compareDocument() const { return compareDocument_; }

  const std::string& schemaDocument() const { return schemaDocument_; }
  // Every mode of the schema, by name.
  const std::map<std::string, ModeSchema>& modes() const { return modes_; }

  // The provenance of the set-up (without inputs, options or times), and the descriptions of the
  // TKBs. Valid for the life of the service.
  const Provenance& provenance() const { return provenance_; }
  const TkbDescriptions& descriptions() const { return descriptions_; }

  // The mode of that name, or null with *error naming the modes offered. Valid for the life of
  // the service.
  const ModeSchema* FindMode(const std::string& name, std::string* error) const;

 private:
  // The plug-in's response to `request`, priced with the tariff when there is one, and with
  // `explanation` its explanation too; why they cannot be given, or "".
  std::string Answer(const std::string& request, std::string* response, std::string* explanation)
      REQUIRES(mutex_);

  Mutex mutex_;
  PluginLibrary* const plugin_ PT_GUARDED_BY(mutex_);
  std::string schemaDocument_;
  std::map<std::string, ModeSchema> modes_;
  Provenance provenance_;
  TkbDescriptions descriptions_;
  std::unique_ptr<Tariff> tariff_;  // set before serving, only read afterwards
  std::string explainingProblem_;   // set by Start; "" when the plug-in can explain
  bool comparing_ = false;
  SecondRelease compared_ GUARDED_BY(mutex_);
  std::string compareDocument_ = "{}";
};

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_SERVE_GROUPING_SERVICE_H_
