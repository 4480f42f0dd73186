// tkb-serve: a local web page that groups single spells and small extracts through the plug-in,
// loaded with dlopen like any host. See Usage() for the command line.
#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "command_line.h"
#include "grouping_service.h"
#include "host_setup.h"
#include "page_data.h"
#include "plugin_library.h"
#include "web_server.h"

namespace tkbtool {
namespace {

constexpr char kTool[] = "tkb-serve";
constexpr int kUsageError = 2;
constexpr size_t kDefaultMaxRequestBytes = 16 << 20;

void Usage(FILE* out) {
  std::fputs(
      "usage: tkb-serve [options]\n"
      "Serves a web page that groups single spells and small extracts through the TKB grouping\n"
      "plug-in.\n"
      "\n"
      "options:\n"
      "  --port N                 port to listen on (default 8080; 0 takes a free one)\n"
      "  --bind ADDRESS           address to listen on (default 127.0.0.1, this machine only)\n"
      "  --data DIR               reference data folder (default: the sample data installed with\n"
      "                           this tool (share/tkbgroup/sample/), else the build's)\n"
      "  --key-file FILE          read the data key from FILE (else $TKB_DATA_KEY, else the\n"
      "                           plug-in's built-in default); the key is never printed\n"
      "  --plugin PATH            the plug-in library (default: the one installed with this tool\n"
      "                           (lib/libtkbgroup.so.1), else the one built with it)\n"
      "  --max-request-bytes N    larger requests and uploads are refused (default 16777216)\n"
      "  --max-response-bytes N   a longer response is an error for its spell (default\n"
      "                           67108864, 64 MiB)\n"
      "  --request-timeout S      a request must arrive whole within S seconds of its\n"
      "                           connection (default 10)\n"
      "  --tariff FILE            price what is grouped with the tariff FILE (CSV, as\n"
      "                           tkb-group --tariff reads it)\n"
      "  --help, --version        this text; the version and the plug-in it loads\n"
      "\n"
      "Options are written --name VALUE or --name=VALUE. The address it serves on is printed on\n"
      "standard output once it listens.\n"
      "\n"
      "exit status: 0 stopped by SIGINT or SIGTERM once its requests were answered, 128 + the\n"
      "signal when a second one ended it at once, 2 usage or set-up error.\n",
      out);
}

struct Options {
  std::string bind = "127.0.0.1";
  int port = 8080;
  HostOptions host;
  size_t maxRequestBytes = kDefaultMaxRequestBytes;
  ConnectionLimits limits;
  std::string tariff;
};

// Sets the option `name` from `value`; false with *error for a value it does not take.
bool ApplyOption(const std::string& name, const std::string& value, Options* options,
                 std::string* error) {
  unsigned long long number = 0;
  if (std::string* target = HostOptionTarget(name, &options->host)) {
    *target = value;
  } else if (name == "--bind") {
    options->bind = value;
  } else if (name == "--tariff") {
    options->tariff = value;
  } else if (name == "--port") {
    if (!ParseCount(value, 0, 65535, &number)) {
      *error = "--port must be a number from 0 to 65535";
      return false;
    }
    options->port = static_cast<int>(number);
  } else if (name == "--max-request-bytes") {
    if (!ParseCount(value, 1024, 1ull << 32, &number)) {
      *error = "--max-request-bytes must be a number from 1024 to 4294967296";
      return false;
    }
    options->maxRequestBytes = static_cast<size_t>(number);
  } else {  // --request-timeout
    if (!ParseCount(value, 1, 3600, &number)) {
      *error = "--request-timeout must be a number of seconds from 1 to 3600";
      return false;
    }
    options->limits.requestTimeout = std::chrono::seconds(number);
  }
  return true;
}

// False with *error for a usage error; *exit set to the status to end with (the text printed)
// for --help and --version.
bool ParseOptions(int argc, char** argv, Options* options, std::optional<int>* exit,
                  std::string* error) {
  CommandLine line;
  const std::vector<OptionSpec> specs = {{"--port", true},
                                         {"--bind", true},
                                         {"--data", true},
                                         {"--key-file", true},
                                         {"--plugin", true},
                                         {"--max-request-bytes", true},
                                         {"--help", false},
                                         {"--version", false},
                                         {"--max-response-bytes", true},
                                         {"--request-timeout", true},
                                         {"--tariff", true}};
  if (!line.Parse(argc, argv, specs, error)) return false;
  for (const auto& [name, value] : line.options()) {
    if (name == "--help" || name == "--version") {
      if (name == "--help") Usage(stdout);
      *exit = name == "--version" ? PrintVersionAndPlugin(kTool, line) : 0;
      return true;
    }
    if (!ApplyOption(name, value, options, error)) return false;
  }
  if (!line.operands().empty()) {
    *error = "unexpected operand " + line.operands()[0] + "; tkb-serve takes options only";
    return false;
  }
  return ApplyHostDefaults(&options->host, error);
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "tkb-serve: %s\n", message.c_str());
  return kUsageError;
}

// The server threads never see SIGINT or SIGTERM: they are blocked before any thread starts, and
// one thread waits for them. The first asks the server to stop, again every few milliseconds
// until the request has reached it (a signal may come before the server listens); a second ends
// the process at once, for a stop held up by a request that does not finish.
class StopOnSignal {
 public:
  explicit StopOnSignal(WebServer* server) {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
    waiter_ = std::thread([this, server] { Wait(server); });
  }
  // Wakes the waiter, so that it can be joined.
  ~StopOnSignal() {
    leaving_ = true;
    pthread_kill(waiter_.native_handle(), SIGTERM);
    waiter_.join();
  }
  StopOnSignal(const StopOnSignal&) = delete;
  StopOnSignal& operator=(const StopOnSignal&) = delete;

 private:
  void Wait(WebServer* server) {
    const timespec step = {0, 5 * 1000 * 1000};
    bool stopping = false;
    bool stopped = false;
    for (;;) {
      int signal = stopping && !stopped ? sigtimedwait(&signals_, nullptr, &step)
                                        : sigwaitinfo(&signals_, nullptr);
      if (leaving_) return;
      if (signal > 0 && stopping) std::_Exit(128 + signal);
      stopping = stopping || signal > 0;
      if (stopping && !stopped) stopped = server->Stop();
    }
  }

  sigset_t signals_;
  std::atomic<bool> leaving_{false};
  std::thread waiter_;
};

int Run(int argc, char** argv) {
  Options options;
  std::string error;
  std::optional<int> exit;
  if (!ParseOptions(argc, argv, &options, &exit, &error)) return ReportUsageError(kTool, error);
  if (exit) return *exit;
  PluginLibrary plugin;
  if (!LoadAndPrepare(options.host, &plugin, &error)) {
    return Fail(error);
  }
  GroupingService service(&plugin);
  if (!service.Start(options.host, &error)) return Fail(error);
  if (!options.tariff.empty() && !service.LoadTariff(options.tariff, &error)) return Fail(error);
  std::fputs(service.provenance().Warning("tkb-serve").c_str(), stderr);
  PageData pageData;
  pageData.Load(&service);

  WebServer server(&service, &pageData, options.maxRequestBytes, options.limits);
  StopOnSignal stopOnSignal(&server);
  if (!server.Bind(options.bind, options.port, &error)) return Fail(error);
  std::string host =
      options.bind.find(':') != std::string::npos ? "[" + options.bind + "]" : options.bind;
  std::printf("tkb-serve: serving on http://%s:%d/\n", host.c_str(), server.port());
  std::fflush(stdout);
  if (!server.Run()) return Fail("the server stopped with an error");
  return 0;
}

}  // namespace
}  // namespace tkbtool

int main(int argc, char** argv) { return tkbtool::Run(argc, argv); }
