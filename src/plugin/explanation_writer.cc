#include "plugin/explanation_writer.h"

#include <algorithm>
#include <string>

namespace tkb {
namespace {

// A list item longer than this is written as its first elements and its size.
constexpr size_t kMaxListElements = 100;

// The document is written by one set of functions sharing the writer and the names.
class DocumentWriter {
 public:
  DocumentWriter(const ReferenceNames& names, JsonWriter* writer) : names_(names), w_(*writer) {}

  void Document(const Trace& trace) {
    w_.StartObject();
    w_.Member("Mode", trace.mode());
    w_.Key("Records");
    w_.StartArray();
    for (const TracedRecord& record : trace.records()) Record(record);
    w_.EndArray();
    w_.Key("Omitted");
    w_.StartObject();
    w_.Key("Searches");
    w_.Int(static_cast<int64_t>(trace.omittedSearches()));
    w_.Key("Rules");
    w_.Int(static_cast<int64_t>(trace.omittedRules()));
    w_.Key("Checks");
    w_.Int(static_cast<int64_t>(trace.omittedChecks()));
    w_.EndObject();
    w_.EndObject();
  }

 private:
  void NameOrNull(const std::string* name) {
    if (name == nullptr) {
      w_.Null();
    } else {
      w_.String(*name);
    }
  }

  void Texts(const TextList& texts) {
    w_.StartArray();
    const size_t shown = std::min(texts.size(), kMaxListElements);
    for (size_t i = 0; i < shown; ++i) w_.String(texts[i]);
    w_.EndArray();
  }

  void Record(const TracedRecord& record) {
    w_.StartObject();
    w_.Member("Record", record.spell ? "spell" : "episode");
    if (!record.spell) {
      w_.Key("Episode");
      w_.Int(static_cast<int64_t>(record.episode));
    }
    w_.Member("Id", record.id);
    w_.Key("Checks");
    w_.StartArray();
    for (const TracedCheck& check : record.checks) Check(check);
    w_.EndArray();
    w_.Key("Steps");
    w_.StartArray();
    for (const StepTrace& step : record.steps) Step(step);
    w_.EndArray();
    if (record.reporting) Reporting(*record.reporting);
    if (record.choice) Choice(*record.choice);
    w_.Key("Success");
    w_.Bool(record.success);
    w_.Key("Reasons");
    w_.StartArray();
    for (const std::string& reason : record.reasons) w_.String(reason);
    w_.EndArray();
    w_.EndObject();
  }

  void Check(const TracedCheck& check) {
    w_.StartObject();
    w_.Member("Item", check.item);
    w_.Member("List", check.list);
    w_.Member("Value", check.value);
    if (check.position >= 0) {
      w_.Key("Position");
      w_.Int(check.position);
    }
    w_.Member("Outcome", check.blank ? "blank" : "invalid");
    w_.Member("Replacement", check.replacement);
    w_.EndObject();
  }

  void Step(const StepTrace& step) {
    w_.StartObject();
    w_.Member("Step", step.name);
    w_.Key("Searches");
    w_.StartArray();
    for (const TracedSearch& search : step.searches) Search(search);
    w_.EndArray();
    w_.Key("Evaluations");
    w_.StartArray();
    for (const TracedList& list : step.evaluations) List(list, "List");
    w_.EndArray();
    w_.Key("Wrote");
    w_.StartArray();
    for (const ItemChange& change : step.wrote) Change(change);
    w_.EndArray();
    w_.Key("Added");
    w_.StartArray();
    for (const GroupingError& error : step.added) Error(error);
    w_.EndArray();
    w_.EndObject();
  }

  void Table(const TriggerTable* table) {
    const ReferenceNames::TableName* name = names_.TableOf(table);
    if (name == nullptr) {
      w_.Null();
      return;
    }
    w_.StartObject();
    w_.Member("Key", *name->key);
    w_.Member("Item", *name->item);
    w_.EndObject();
  }

  void Search(const TracedSearch& search) {
    const TriggerTable* table = search.table;
    const std::string* value = search.lookedUp ? &search.value : nullptr;
    if (!search.lookedUp) {
      // Groups the step fetched once, when it was initialised: the store says whose they are.
      if (const ReferenceNames::Place* place = names_.PlaceOf(search.groups)) {
        table = place->table;
        value = place->value;
      }
    }
    w_.StartObject();
    w_.Key("Table");
    Table(table);
    w_.Key("Value");
    NameOrNull(value);
    w_.Key("Found");
    w_.Bool(search.groups != nullptr);
    w_.Key("Groups");
    w_.StartArray();
    for (const TracedGroup& group : search.tried) Group(group);
    w_.EndArray();
    w_.Key("Match");
    if (search.match == nullptr) {
      w_.Null();
    } else {
      w_.StartObject();
      w_.Member("Result", search.match->result);
      w_.Member("Detail", search.match->detail);
      w_.EndObject();
    }
    Times(search.times);
    w_.EndObject();
  }

  void Group(const TracedGroup& group) {
    w_.StartObject();
    ListMembers(group.gate, "Gate");
    if (group.gate.holds) {
      w_.Key("Entries");
      w_.StartArray();
      for (const TracedList& entry : group.entries) List(entry, "List");
      w_.EndArray();
    }
    w_.EndObject();
  }

  void List(const TracedList& list, const char* nameKey) {
    w_.StartObject();
    ListMembers(list, nameKey);
    w_.EndObject();
  }

  // The members of a rule list's evaluation; an entry's list also gives its result and detail.
  void ListMembers(const TracedList& list, const char* nameKey) {
    w_.Key(nameKey);
    NameOrNull(names_.RuleListName(list.rules));
    w_.Key("Outcome");
    w_.Bool(list.holds);
    if (list.role == TraceSink::ListRole::kEntry && list.owner != nullptr) {
      const TriggerEntry& entry = *static_cast<const TriggerEntry*>(list.owner);
      w_.Member("Result", entry.result);
      w_.Member("Detail", entry.detail);
    }
    w_.Key("Rules");
    w_.StartArray();
    for (const TracedRule& rule : list.rulesTried) Rule(rule);
    w_.EndArray();
    Times(list.times);
  }

  void Times(uint32_t times) {
    if (times <= 1) return;
    w_.Key("Times");
    w_.Int(times);
  }

  void Rule(const TracedRule& traced) {
    const tkb::Rule& rule = *traced.rule;
    w_.StartObject();
    w_.Member("Function", RuleTypeName(rule.type));
    w_.Member("Item", rule.dataItem);
    w_.Key("List");
    NameOrNull(names_.ListName(rule.list));
    w_.Key("Range");
    w_.StartArray();
    w_.Int(rule.first);
    w_.Int(rule.last);
    w_.EndArray();
    w_.Key("Threshold");
    w_.Int(rule.threshold);
    w_.Key("Outcome");
    w_.Bool(traced.holds);
    w_.Key("Element");
    switch (traced.kind) {
      case RuleElement::Kind::kNone:
        w_.Null();
        break;
      case RuleElement::Kind::kElement:
        w_.StartObject();
        w_.Key("Position");
        w_.Int(traced.position);
        w_.Member("Value", traced.value);
        w_.EndObject();
        break;
      case RuleElement::Kind::kSum:
        w_.StartObject();
        w_.Key("Sum");
        w_.Int(traced.sum);
        w_.EndObject();
        break;
    }
    w_.EndObject();
  }

  void Snapshot(const char* key, const ItemSnapshot& snapshot, bool asList) {
    w_.Key(key);
    if (asList ? !snapshot.hasList : !snapshot.hasText) {
      w_.Null();
    } else if (asList) {
      Texts(snapshot.list);
    } else {
      w_.String(snapshot.text);
    }
  }

  void Change(const ItemChange& change) {
    // An id holds a list when its kind says so, or when the request gave one where the kind is
    // a text and the step changed that.
    const bool asList =
        KindOf(change.item) == FieldType::kStringArray ||
        (change.before.list != change.after.list || change.before.hasList != change.after.hasList);
    w_.StartObject();
    w_.Member("Item", NameOf(change.item));
    Snapshot("Before", change.before, asList);
    Snapshot("After", change.after, asList);
    if (asList &&
        std::max(change.before.list.size(), change.after.list.size()) > kMaxListElements) {
      w_.Key("BeforeCount");
      w_.Int(static_cast<int64_t>(change.before.list.size()));
      w_.Key("AfterCount");
      w_.Int(static_cast<int64_t>(change.after.list.size()));
    }
    w_.EndObject();
  }

  void Error(const GroupingError& error) {
    w_.StartObject();
    w_.Member("Field", error.field);
    w_.Member("Value", error.message == kBackwardsCompatibility ? "" : error.value);
    w_.Member("Message",
              error.message == kBackwardsCompatibility ? error.value : MessageText(error.message));
    w_.EndObject();
  }

  void Reporting(const TracedReporting& reporting) {
    w_.Key("Reporting");
    w_.StartObject();
    w_.Key("Episode");
    w_.Int(static_cast<int64_t>(reporting.episode));
    w_.Member("By", reporting.by);
    if (reporting.procedure) {
      w_.Key("Procedure");
      w_.StartObject();
      w_.Member("Code", *reporting.procedure);
      w_.Key("Position");
      w_.Int(static_cast<int64_t>(reporting.position) + 1);
      w_.Key("Rank");
      w_.Int(reporting.rank);
      w_.EndObject();
    }
    w_.Key("Diagnoses");
    w_.StartArray();
    for (const ComparedDiagnosis& diagnosis : reporting.diagnoses) {
      w_.StartObject();
      w_.Key("Episode");
      w_.Int(static_cast<int64_t>(diagnosis.episode));
      w_.Member("Code", diagnosis.code);
      w_.Key("Rank");
      if (diagnosis.rank) {
        w_.Int(*diagnosis.rank);
      } else {
        w_.Null();
      }
      w_.EndObject();
    }
    w_.EndArray();
    w_.EndObject();
    w_.Key("Merged");
    w_.StartObject();
    w_.Key("Diagnosis");
    Texts(reporting.mergedDiagnosis);
    w_.Key("Procedure");
    Texts(reporting.mergedProcedure);
    w_.EndObject();
  }

  void Choice(const TracedChoice& choice) {
    w_.Key("Choice");
    w_.StartObject();
    w_.Key("Candidates");
    w_.StartArray();
    for (const TracedCandidate& candidate : choice.candidates) {
      w_.StartObject();
      w_.Member("Item", NameOf(candidate.item));
      w_.Member("Value", candidate.value);
      w_.Member("Flag", candidate.flag);
      w_.EndObject();
    }
    w_.EndArray();
    w_.Key("Taken");
    if (choice.taken == ItemId::kNoItem) {
      w_.Null();
      w_.Member("Reason", TkbChoiceReason(choice.outcome));
    } else {
      w_.String(NameOf(choice.taken));
    }
    w_.Member("TKB", choice.tkb);
    w_.Member("Flag", choice.flag);
    w_.EndObject();
  }

  const ReferenceNames& names_;
  JsonWriter& w_;
};

}  // namespace

void WriteExplanation(const Trace& trace, const ReferenceNames& names, JsonWriter* writer) {
  DocumentWriter(names, writer).Document(trace);
}

void WriteEmptyExplanation(JsonWriter* writer) {
  writer->StartObject();
  writer->Key("Records");
  writer->StartArray();
  writer->EndArray();
  writer->EndObject();
}

}  // namespace tkb
