#include "plugin/processor.h"

#include <exception>
#include <string>
#include <utility>

#include "explain/trace.h"
#include "plugin/explanation_writer.h"
#include "plugin/json_writer.h"
#include "plugin/output_buffer.h"
#include "plugin/request.h"
#include "plugin/response_writer.h"
#include "plugin/schema_writer.h"

namespace tkb {
namespace {

constexpr size_t kParseScratchSize = 64 * 1024;

const char kUnknownMethod[] = "Unknown grouping method, please use APC/ACC/PCC/NAC/EM/NCC/RENAL";
const char kInternalError[] = "Internal grouping processor error";

}  // namespace

Processor::Processor() : parseScratch_(new char[kParseScratchSize]) {}

Processor::~Processor() = default;

uint32_t Processor::Process(void* /*reserved*/, const char* request, char* response,
                            uint32_t responseSize) {
  if (response == nullptr || responseSize < kMinimumResponseSize) return 0;
  try {
    return Group(request, response, responseSize);
  } catch (...) {
    // Only memory exhaustion gets here; the partial text is replaced by the empty answer.
    return WriteEmptyResponse(response, responseSize);
  }
}

uint32_t Processor::ProcessExplained(void* /*reserved*/, const char* request, char* response,
                                     uint32_t responseSize, char* explanation,
                                     uint32_t explanationSize, uint32_t* explanationCount) {
  if (explanationCount != nullptr) *explanationCount = 0;
  if (response == nullptr || responseSize < kMinimumResponseSize) return 0;
  try {
    if (!names_.built()) names_.Build(store_);
    Trace trace;
    bool traced = false;
    const uint32_t count = Group(request, response, responseSize, &trace, &traced);
    OutputBuffer out(explanation, explanationSize);
    JsonWriter writer(&out);
    if (traced) {
      WriteExplanation(trace, names_, &writer);
    } else {
      WriteEmptyExplanation(&writer);
    }
    const uint32_t written = out.Finish();
    if (explanationCount != nullptr) *explanationCount = written;
    return count;
  } catch (...) {
    // As for Process: only memory exhaustion gets here.
    return WriteEmptyResponse(response, responseSize);
  }
}

uint32_t Processor::Group(const char* text, char* response, uint32_t responseSize, Trace* trace,
                          bool* traced) {
  OutputBuffer out(response, responseSize);
  JsonWriter writer(&out);
  Spell spell;
  Request request(parseScratch_.get(), kParseScratchSize);
  if (text == nullptr || !request.Read(text, &spell)) {
    writer.StartObject();
    writer.EndObject();
    return out.Finish();
  }
  ResponseItems items;
  bool dispatched;
  if (trace == nullptr) {
    dispatched = Dispatch(request, &spell, &items);
  } else {
    trace->Begin(spell, std::string(request.group()));
    {
      TraceScope scope(trace);
      dispatched = Dispatch(request, &spell, &items);
    }
    trace->Finish(spell);
    *traced = true;
  }
  WriteResponse(spell, dispatched ? &items : nullptr, &writer);
  return out.Finish();
}

bool Processor::Dispatch(const Request& request, Spell* spell, ResponseItems* items) {
  auto it = registry_.find(request.group());
  if (it == registry_.end()) {
    spell->AddError(GroupingError("PLUGIN", kUnknownMethod));
    return false;
  }
  IModeProcessor* mode = it->second;
  items->spellItems = mode->OutputSpellFields();
  items->episodeItems = mode->OutputEpisodeFields();
  items->spellIds = mode->OutputSpellItems();
  items->episodeIds = mode->OutputEpisodeItems();
  bool grouped;
  try {
    grouped = mode->Process(*spell);
  } catch (...) {
    // A mode that throws (a failed strict conversion, say) has failed internally.
    grouped = false;
  }
  if (!grouped) {
    spell->AddError(GroupingError("PLUGIN", kInternalError));
    return false;
  }
  items->extraSpellItems = request.extraSpellItems();
  items->extraEpisodeItems = request.extraEpisodeItems();
  return true;
}

uint32_t Processor::GetSchema(char* buffer, uint32_t bufferSize) {
  try {
    OutputBuffer out(buffer, bufferSize);
    JsonWriter writer(&out);
    WriteSchema(registry_, &writer);
    return out.Finish();
  } catch (...) {
    if (buffer != nullptr && bufferSize > 0) buffer[0] = '\0';
    return 0;
  }
}

bool Processor::Prepare(const char* dataPath) {
  // The names point into the store, which the load replaces.
  names_.Clear();
  try {
    preparation_ = PrepareModes(dataPath);
  } catch (const std::exception& error) {
    registry_.clear();
    preparation_ = LoadStatus::Internal(error.what());
  } catch (...) {
    registry_.clear();
    preparation_ = LoadStatus::Internal("an exception of no known type");
  }
  return preparation_.ok();
}

LoadStatus Processor::PrepareModes(const char* dataPath) {
  LoadStatus loaded = dataPath == nullptr ? LoadStatus::NoFolder() : store_.Load(dataPath);
  if (!loaded.ok()) {
    // The modes hold references into the store, which has been cleared or partly rebuilt:
    // none may group again before a preparation succeeds.
    registry_.clear();
    return loaded;
  }
  RegisterModes();
  LoadStatus initialised = InitialiseModes();
  // A table the key did not decipher loads as whatever rows it seems to hold; a mode that then
  // finds something missing is lacking it because of the key.
  if (!initialised.ok() && store_.UndecipheredTable() != kReferenceTableCount) {
    return LoadStatus::KeyMismatch(store_.UndecipheredTable());
  }
  return initialised;
}

void Processor::RegisterModes() {
  registry_.emplace(renal_.Name(), &renal_);
  registry_.emplace(nac_.Name(), &nac_);
  registry_.emplace(apc_.Name(), &apc_);
  registry_.emplace(ncc_.Name(), &ncc_);
  registry_.emplace(acc_.Name(), &acc_);
  registry_.emplace(em_.Name(), &em_);
  registry_.emplace(pcc_.Name(), &pcc_);
}

LoadStatus Processor::InitialiseModes() {
  LoadStatus first;
  for (auto it = registry_.begin(); it != registry_.end();) {
    const std::string name = it->first;
    LookupMiss miss;
    store_.NoteMissesIn(&miss);
    bool ready = false;
    try {
      ready = it->second->Initialise(store_);
      ++it;
    } catch (...) {
      // Half initialised, the mode may still point into the old store: it must not group.
      it = registry_.erase(it);
    }
    store_.NoteMissesIn(nullptr);
    if (!ready && first.ok()) {
      first = LoadStatus::ModeIncomplete(name, std::move(miss));
    }
  }
  return first;
}

bool Processor::SetDataKey(const char* key) {
  if (key == nullptr || *key == '\0') return false;
  store_.SetDataKey(key);
  return true;
}

void Processor::RegisterModeForTesting(IModeProcessor* mode) {
  registry_.insert_or_assign(mode->Name(), mode);
}

}  // namespace tkb
