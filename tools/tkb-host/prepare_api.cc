// The C interface's reason for a data folder that does not prepare (tkbx_prepare_problem in
// include/tkbgroup/extract.h), over the hosts' own PreparationProblem, so that a host in another
// language says what tkb-group says. Nothing may throw across the interface.
#include <new>
#include <string>

#include "preparation_check.h"
#include "tkbgroup/extract.h"

extern "C" {

int tkbx_prepare_problem(const char* folder, size_t folder_length, const char* key,
                         size_t key_length, const char* give_packed, size_t give_packed_length,
                         const char** message, size_t* message_length) {
  // Per thread, so that two threads asking at once each keep their own answer.
  static thread_local std::string problem;
  if (folder == nullptr || message == nullptr || message_length == nullptr ||
      (key == nullptr && key_length != 0) || (give_packed == nullptr && give_packed_length != 0)) {
    return TKBX_ERROR;
  }
  try {
    problem = tkbtool::PreparationProblem(
        std::string(folder, folder_length), key == nullptr ? "" : std::string(key, key_length),
        give_packed == nullptr ? "" : std::string(give_packed, give_packed_length));
  } catch (const std::bad_alloc&) {
    problem = "no memory was left to find why the reference data does not prepare";
  } catch (...) {
    problem = "the reason the reference data does not prepare could not be found";
  }
  *message = problem.c_str();
  *message_length = problem.size();
  return problem.empty() ? TKBX_OK : TKBX_REFUSED;
}

}  // extern "C"
