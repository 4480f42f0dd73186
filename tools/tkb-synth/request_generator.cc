#include "request_generator.h"

#include "mode_requests.h"

namespace tkbtool {
namespace {

using RequestBuilder = std::string (*)(const std::string&, const CodeSets&, Random&);

struct ModeBuilder {
  const char* group;
  RequestBuilder build;
};

const ModeBuilder kBuilders[] = {
    {"APC", AdmittedCareRequest},
    {"ACC", AdultCriticalCareRequest},
    {"PCC", PaediatricCriticalCareRequest},
    {"NCC", NeonatalCriticalCareRequest},
    {"NAC", ConsultationRequest},
    {"EM", EmergencyRequest},
    {"NRD", RenalRequest},
};

}  // namespace

const RequestMode kRequestModes[7] = {
    {"APC", "apc.jsonl", 100}, {"ACC", "acc.jsonl", 50}, {"PCC", "pcc.jsonl", 25},
    {"NCC", "ncc.jsonl", 25},  {"NAC", "nac.jsonl", 50}, {"EM", "em.jsonl", 50},
    {"NRD", "nrd.jsonl", 50},
};

std::vector<std::string> GenerateRequests(const std::string& group, int count,
                                          const CodeSets& codes, Random* random) {
  std::vector<std::string> requests;
  for (const ModeBuilder& builder : kBuilders) {
    if (group != builder.group) continue;
    requests.reserve(count);
    for (int n = 1; n <= count; ++n) {
      requests.push_back(builder.build("S" + Digits(n, 7), codes, *random));
    }
  }
  return requests;
}

std::string AsRecorded(const std::string& code, Random& random) {
  const size_t draw = random.Below(1000);
  if (draw < 20) {
    std::string lower = code;
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
  }
  // No list holds a code with a trailing "#".
  if (draw < 23) return code + "#";
  return code;
}

int PatientAge(Random& random) {
  switch (random.Weighted({6, 10, 12, 22, 28, 22})) {
    case 0:
      return 0;
    case 1:
      return random.Between(1, 17);
    case 2:
      return random.Between(18, 39);
    case 3:
      return random.Between(40, 59);
    case 4:
      return random.Between(60, 79);
    default:
      return random.Between(80, 100);
  }
}

}  // namespace tkbtool
