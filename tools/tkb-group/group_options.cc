#include "group_options.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "command_line.h"

namespace tkbtool {
namespace {

void Usage(FILE* out) {
  std::fputs(
      "usage: tkb-group [options] [INPUT ...]\n"
      "       tkb-group --columns MODE | --template MODE [--out FILE]\n"
      "Groups spells through the TKB grouping plug-in. INPUT is a JSONL file of requests (one\n"
      "request document a line) or a CSV extract (one row per episode); none or \"-\" reads\n"
      "standard input.\n"
      "\n"
      "options:\n"
      "  --data DIR           reference data folder (default: the sample data installed with\n"
      "                       this tool (share/tkbgroup/sample/), else the build's)\n"
      "  --key-file FILE      read the data key from FILE (else $TKB_DATA_KEY, else the\n"
      "                       plug-in's built-in default); the key is never printed\n"
      "  --plugin PATH        the plug-in library (default: the one installed with this tool\n"
      "                       (lib/libtkbgroup.so.1), else the one built with it)\n"
      "  --format jsonl|csv   input format (default: from the file name's extension)\n"
      "  --to jsonl|csv       output format (default: the input's); CSV output of JSONL\n"
      "                       requests needs --mode\n"
      "  --mode MODE          grouping method of CSV input and output (APC, ACC, PCC, NCC,\n"
      "                       NAC, EM, NRD)\n"
      "  --spell-column NAME  CSV column whose adjacent equal values form a spell (default:\n"
      "                       SpellId, when the header has it, else each row is a spell;\n"
      "                       another NAME must be there)\n"
      "  --allow-unknown-columns\n"
      "                       group CSV input whose header has columns that are no item of\n"
      "                       the mode, ignoring them (they are listed); else it is refused\n"
      "  --keep-columns A,B   carry these CSV input columns into the episode and spell files\n"
      "  --delimiter C        the CSV input's delimiter: one character, or tab (default ,)\n"
      "  --limit N            group only the first N spells, as a trial run\n"
      "  --out OUT            where the output goes: OUT itself when it ends in the output's\n"
      "                       extension (.jsonl or .csv), else a prefix. JSONL: OUT.jsonl\n"
      "                       (default: standard output); CSV (required): OUT.episodes.csv,\n"
      "                       OUT.spells.csv, OUT.errors.csv (OUT without its .csv); both:\n"
      "                       the summary OUT.summary.csv and the report OUT.report.html\n"
      "  --jobs N             worker processes (default: the number of cores; no more\n"
      "                       than the input has batches of 256 spells)\n"
      "  --summary-json FILE  write the end-of-run summary as JSON\n"
      "  --compare DIR        group every spell under the reference data in DIR too (another\n"
      "                       release) and write OUT.compare.csv: each spell's TKB under both\n"
      "                       and whether it changed; the summaries count the changes\n"
      "  --compare-key-file FILE\n"
      "                       the data key of DIR, as --key-file is of --data\n"
      "  --compare-tariff FILE\n"
      "                       with --tariff: price the spells under DIR with the tariff FILE\n"
      "                       (default: the --tariff); OUT.compare.csv gets the price under\n"
      "                       both and the difference\n"
      "  --tariff FILE        price the activity with the tariff FILE (CSV, see the README):\n"
      "                       price columns in the episode and spell files, price members in\n"
      "                       JSONL responses, the value by mode, route and chapter in the\n"
      "                       summary\n"
      "  --explain IDS|all    write why each of these spells (ids separated by commas) got its\n"
      "                       group to OUT.explain.jsonl, one line a spell (needs --out)\n"
      "  --max-response-bytes N\n"
      "                       a spell whose response is longer is rejected with an error\n"
      "                       (default 67108864, 64 MiB); a longer explanation is given\n"
      "                       as an error in its line\n"
      "  --quiet              no progress line and no summary\n"
      "  --columns MODE       print the mode's input and output columns (its data dictionary)\n"
      "  --template MODE      write an empty CSV extract of the mode: its header row\n"
      "  --help, --version    this text; the version and the plug-in it loads\n"
      "\n"
      "Options are written --name VALUE or --name=VALUE.\n"
      "\n"
      "examples:\n"
      "  tkb-group requests.jsonl > responses.jsonl\n"
      "  tkb-group --mode APC --out result extract.csv\n"
      "  tkb-group --mode APC --to csv --out result requests.jsonl\n"
      "  TKB_DATA_KEY=... tkb-group --data /srv/tkb/2019-20/ --jobs 8 --out out extract.csv\n"
      "\n"
      "Results appear whole or not at all: each output file is written under a temporary\n"
      "name beside it and renamed into place when the run is complete; a failed run leaves\n"
      "the previous files as they were.\n"
      "\n"
      "exit status: 0 every record grouped or answered, 1 some input records rejected,\n"
      "2 usage, set-up or I/O error (such as a CSV header that does not fit the mode).\n",
      out);
}

const std::vector<OptionSpec>& OptionSpecs() {
  static const std::vector<OptionSpec> specs = {
      {"--data", true},
      {"--key-file", true},
      {"--plugin", true},
      {"--format", true},
      {"--to", true},
      {"--mode", true},
      {"--spell-column", true},
      {"--keep-columns", true},
      {"--delimiter", true},
      {"--limit", true},
      {"--out", true},
      {"--jobs", true},
      {"--summary-json", true},
      {"--compare", true},
      {"--compare-key-file", true},
      {"--compare-tariff", true},
      {"--tariff", true},
      {"--explain", true},
      {"--columns", true},
      {"--max-response-bytes", true},
      {"--template", true},
      {"--allow-unknown-columns", false},
      {"--quiet", false},
      {"--help", false},
      {"--version", false},
  };
  return specs;
}

bool ParseDelimiter(const std::string& text, char* delimiter) {
  if (text == "tab" || text == "\\t") {
    *delimiter = '\t';
    return true;
  }
  if (text.size() != 1 || text[0] == '"' || text[0] == '\n' || text[0] == '\r') return false;
  *delimiter = text[0];
  return true;
}

std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> names;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    names.push_back(text.substr(start, comma - start));
    if (comma == std::string::npos) return names;
    start = comma + 1;
  }
}

// Sets the option `name` from `value`; false with *error set for a value it does not take.
bool ApplyOption(const std::string& name, const std::string& value, GroupOptions* options,
                 std::string* error) {
  unsigned long long number = 0;
  if (std::string* target = HostOptionTarget(name, &options->host)) {
    *target = value;
  } else if (name == "--format" || name == "--to") {
    if (value != "jsonl" && value != "csv") {
      *error = name + " must be jsonl or csv";
      return false;
    }
    (name == "--format" ? options->format : options->to) = value;
  } else if (name == "--jobs") {
    if (!ParseCount(value, 1, 1024, &number)) {
      *error = "--jobs must be a number from 1 to 1024";
      return false;
    }
    options->jobs = static_cast<int>(number);
  } else if (name == "--limit") {
    if (!ParseCount(value, 1, UINT64_MAX / 2, &number)) {
      *error = "--limit must be a number of spells, 1 or more";
      return false;
    }
    options->limit = number;
  } else if (name == "--delimiter") {
    if (!ParseDelimiter(value, &options->delimiter)) {
      *error = "--delimiter must be one character other than a quote or a line end, or tab";
      return false;
    }
  } else if (name == "--explain") {
    return options->explain.Parse(value, error);
  } else if (name == "--keep-columns") {
    for (const std::string& column : SplitList(value)) {
      if (column.empty()) {
        *error = "--keep-columns takes column names separated by commas, none of them empty";
        return false;
      }
      options->keepColumns.push_back(column);
    }
  } else if (name == "--compare" || name == "--compare-key-file" || name == "--compare-tariff") {
    (name == "--compare"            ? options->compareData
     : name == "--compare-key-file" ? options->compareKeyFile
                                    : options->compareTariff) = value;
  } else {
    std::string* text = name == "--mode"           ? &options->mode
                        : name == "--spell-column" ? &options->spellColumn
                        : name == "--out"          ? &options->out
                        : name == "--summary-json" ? &options->summaryJson
                        : name == "--tariff"       ? &options->tariff
                        : name == "--columns"      ? &options->columnsMode
                                                   : &options->templateMode;
    *text = value;
  }
  return true;
}

}  // namespace

bool ParseOptions(int argc, char** argv, GroupOptions* options, std::optional<int>* exit,
                  std::string* error) {
  CommandLine line;
  if (!line.Parse(argc, argv, OptionSpecs(), error)) return false;
  for (const auto& [name, value] : line.options()) {
    if (name == "--help" || name == "--version") {
      if (name == "--help") Usage(stdout);
      *exit = name == "--version" ? PrintVersionAndPlugin(kGroupTool, line) : 0;
      return true;
    }
    if (name == "--quiet") {
      options->quiet = true;
    } else if (name == "--allow-unknown-columns") {
      options->allowUnknownColumns = true;
    } else if (!ApplyOption(name, value, options, error)) {
      return false;
    }
  }
  options->inputs = line.operands();
  options->given = line.options();
  if (options->dictionary() && !options->inputs.empty()) {
    *error = (options->columnsMode.empty() ? "--template" : "--columns") +
             std::string(" takes no INPUT");
    return false;
  }
  if (!options->columnsMode.empty() && !options->templateMode.empty()) {
    *error = "--columns and --template are two runs; give one";
    return false;
  }
  if (options->inputs.empty()) options->inputs.push_back("-");
  if (options->jobs == 0) {
    long cores = sysconf(_SC_NPROCESSORS_ONLN);
    options->jobs = cores > 0 ? static_cast<int>(cores) : 1;
  }
  return ApplyHostDefaults(&options->host, error);
}

std::string OutputPrefix(const std::string& out, const char* extension) {
  const size_t length = std::strlen(extension);
  if (out.size() <= length) return out;
  std::string tail = out.substr(out.size() - length);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == extension ? out.substr(0, out.size() - length) : out;
}

Format FormatOf(const GroupOptions& options, const std::string& input) {
  if (!options.format.empty()) return options.format == "csv" ? Format::kCsv : Format::kJsonl;
  size_t dot = input.rfind('.');
  std::string extension = dot == std::string::npos ? "" : input.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == "csv" ? Format::kCsv : Format::kJsonl;
}

Format OutputFormat(const GroupOptions& options, Format input) {
  if (options.to.empty()) return input;
  return options.to == "csv" ? Format::kCsv : Format::kJsonl;
}

std::string CombinationProblem(const GroupOptions& options, Format input, Format output) {
  bool csvIn = input == Format::kCsv;
  bool csvOut = output == Format::kCsv;
  if (csvIn && options.mode.empty()) return "CSV input needs --mode";
  if (csvOut && options.mode.empty()) {
    return "CSV output of JSONL requests needs --mode: its columns are those of one mode";
  }
  if (csvOut && options.out.empty()) return "CSV output needs --out PREFIX";
  if (!csvIn && !options.keepColumns.empty()) return "--keep-columns needs CSV input";
  if (!csvOut && !options.keepColumns.empty()) {
    return "--keep-columns carries columns into CSV output; not with --to jsonl";
  }
  if (!csvIn && options.delimiter != ',') return "--delimiter is for CSV input";
  if (!options.compareKeyFile.empty() && options.compareData.empty()) {
    return "--compare-key-file is the key of --compare DIR; give --compare too";
  }
  if (!options.compareTariff.empty() && (options.compareData.empty() || options.tariff.empty())) {
    return "--compare-tariff prices the spells of --compare DIR beside those of --tariff; give "
           "both";
  }
  if (!options.compareData.empty() && options.out.empty()) {
    return "--compare writes OUT.compare.csv and needs --out OUT";
  }
  if (options.explain.asked() && options.out.empty()) {
    return "--explain writes OUT.explain.jsonl and needs --out OUT";
  }
  return "";
}

}  // namespace tkbtool
