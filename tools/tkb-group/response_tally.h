// ResponseTally counts a grouping response into a Summary without building a document of it:
// the summary needs only a few members (the TKBs, the episodes and the fields and messages of the
// errors), and scanning the text for them spares building and freeing a tree of every response.
// The counts are those a document would give: a member's first occurrence is the one that counts,
// as a lookup by name finds it, and a value that is no string reads as the text the CSV output
// gives it.
//
// One tally is reused from one response to the next, so that its buffers keep their memory; it
// is not for use by two threads at once.
#ifndef TKBGROUP_TOOLS_TKB_GROUP_RESPONSE_TALLY_H_
#define TKBGROUP_TOOLS_TKB_GROUP_RESPONSE_TALLY_H_

#include <string>
#include <utility>
#include <vector>

#include "summary.h"

namespace tkbtool {

class ResponseTally {
 public:
  ResponseTally();
  ~ResponseTally();
  ResponseTally(const ResponseTally&) = delete;
  ResponseTally& operator=(const ResponseTally&) = delete;

  // Counts `response` into `summary` and returns true when it is a grouping response: a JSON
  // object with at least one member. Otherwise (the plug-in answers "{}" to a text that is no
  // request) nothing is counted and the caller records the spell as rejected.
  bool Count(const std::string& response, Summary* summary);

 private:
  // What the scan keeps of an object that may carry "Errors" (the spell or an episode).
  struct Errors {
    bool seen = false;      // its first "Errors" member was met, whatever its type
    bool nonEmpty = false;  // ... and is an array of at least one element
    std::vector<std::pair<std::string, std::string>> fieldMessages;  // of its objects
    void Clear();
  };
  struct Episode {
    bool tkbSeen = false;
    std::string tkb;
    Errors errors;
  };
  // The members of one response that the summary counts.
  struct Facts {
    bool members = false;  // the root is an object with at least one member
    bool tkbSeen = false;
    std::string tkb;
    bool episodesSeen = false;
    Errors errors;
    // The first `episodeCount` are this response's; the rest keep their memory for the next.
    std::vector<Episode> episodes;
    size_t episodeCount = 0;
  };
  class Scanner;  // the reader's handler
  struct Frame;   // an open object or array of the response

  void AddTo(Summary* summary) const;

  Facts facts_;
  std::vector<Frame> frames_;
};

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_GROUP_RESPONSE_TALLY_H_
