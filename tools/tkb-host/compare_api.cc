// The C interface of the comparison of two releases (include/tkbgroup/extract.h) over
// ReleaseComparison, so that a host in another language pairs and counts spells by the same code
// as tkb-group --compare. Nothing may throw across the interface.
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "cell_table.h"
#include "pricing.h"
#include "release_compare.h"
#include "response_tally.h"
#include "schema.h"
#include "tkbgroup/extract.h"

struct tkbx_compare {
  // Made anew, priced, when tariffs are given.
  std::unique_ptr<tkbtool::ReleaseComparison> comparison;
  // With tariffs: those of the first release and of the second.
  std::unique_ptr<tkbtool::Tariff> tariffs[2];
  tkbtool::ResponseTally tally;
  tkbhost::CellTable rows;
  tkbhost::CellTable names;
  std::string summary;
  std::string message;

  void Start(bool priced) {
    comparison = std::make_unique<tkbtool::ReleaseComparison>(priced);
    names.Clear();
    names.Add(comparison->Columns());
    names.columns = rows.columns = names.lengths.size();
  }
};

namespace {

// The outcome is counted as tkb-group counts it, by the summary's own scan of the response, and
// the spell priced as tkb-group prices it, with the tariff of its release (null: no prices).
tkbtool::SpellGrouping GroupingOf(tkbx_compare* compare, const std::string& spellId,
                                  const std::string& mode, const char* response, size_t length,
                                  const tkbtool::Tariff* tariff) {
  tkbtool::SpellGrouping grouping;
  grouping.spellId = spellId;
  grouping.mode = mode;
  std::optional<tkbtool::UnitPrice> price;
  const std::string text(response == nullptr ? "" : std::string(response, length));
  tkbtool::Summary one;
  if (response != nullptr && compare->tally.Count(text, &one)) {
    int outcome = 0;
    while (outcome < tkbtool::kRejected && one.spellsBy[outcome] == 0) ++outcome;
    grouping.outcome = static_cast<tkbtool::Outcome>(outcome);
    tkbtool::ReadSpellGrouping(text, &grouping);
    rapidjson::Document root;
    if (tariff != nullptr && !root.Parse(text.c_str(), text.size()).HasParseError() &&
        root.IsObject()) {
      tkbtool::ResponsePrices prices;
      tkbtool::PriceResponse(*tariff, mode, root, &prices);
      price = prices.spell;
    }
  }
  if (tariff != nullptr) tkbtool::PriceGrouping(price ? &*price : nullptr, &grouping);
  return grouping;
}

}  // namespace

extern "C" {

tkbx_compare* tkbx_compare_open(void) {
  try {
    auto* compare = new tkbx_compare;
    compare->Start(false);
    return compare;
  } catch (...) {
    return nullptr;
  }
}

void tkbx_compare_close(tkbx_compare* compare) { delete compare; }

const char* tkbx_compare_message(const tkbx_compare* compare, size_t* length) {
  const char* text = compare == nullptr ? "" : compare->message.c_str();
  if (length != nullptr) *length = compare == nullptr ? 0 : compare->message.size();
  return text;
}

int tkbx_compare_tariffs(tkbx_compare* compare, const char* schema, size_t schema_length,
                         const char* tariff_a, size_t tariff_a_length, const char* tariff_b,
                         size_t tariff_b_length) {
  if (compare == nullptr) return TKBX_ERROR;
  compare->message.clear();
  if (schema == nullptr || tariff_a == nullptr || (tariff_b == nullptr && tariff_b_length != 0)) {
    compare->message = "no schema or tariff";
    return TKBX_ERROR;
  }
  if (compare->rows.rows != 0) {
    compare->message = "the tariffs were given after the first spell";
    return TKBX_ERROR;
  }
  try {
    std::map<std::string, tkbtool::ModeSchema> modes;
    if (!tkbtool::ParseSchema(std::string(schema, schema_length), &modes, &compare->message)) {
      return TKBX_ERROR;
    }
    const std::string paths[2] = {
        std::string(tariff_a, tariff_a_length),
        std::string(tariff_b_length == 0 ? tariff_a : tariff_b,
                    tariff_b_length == 0 ? tariff_a_length : tariff_b_length)};
    std::unique_ptr<tkbtool::Tariff> tariffs[2];
    for (int side = 0; side < 2; ++side) {
      tariffs[side] = std::make_unique<tkbtool::Tariff>();
      if (!tkbtool::LoadTariff(paths[side], tkbtool::ModeNames(modes), tariffs[side].get(),
                               &compare->message)) {
        return TKBX_REFUSED;
      }
    }
    for (int side = 0; side < 2; ++side) compare->tariffs[side] = std::move(tariffs[side]);
    compare->Start(true);
    return TKBX_OK;
  } catch (...) {
    compare->message = "out of memory";
    return TKBX_ERROR;
  }
}

int tkbx_compare_add(tkbx_compare* compare, const char* spell_id, size_t spell_id_length,
                     const char* mode, size_t mode_length, const char* response_a,
                     size_t response_a_length, const char* response_b, size_t response_b_length) {
  if (compare == nullptr || (spell_id == nullptr && spell_id_length != 0) ||
      (mode == nullptr && mode_length != 0)) {
    return TKBX_ERROR;
  }
  try {
    const std::string id(spell_id == nullptr ? "" : std::string(spell_id, spell_id_length));
    const std::string name(mode == nullptr ? "" : std::string(mode, mode_length));
    tkbtool::SpellGrouping a =
        GroupingOf(compare, id, name, response_a, response_a_length, compare->tariffs[0].get());
    tkbtool::SpellGrouping b =
        GroupingOf(compare, id, name, response_b, response_b_length, compare->tariffs[1].get());
    std::vector<std::string> cells;
    compare->comparison->Add(a, b, &cells);
    compare->rows.Add(cells);
    return TKBX_OK;
  } catch (...) {
    return TKBX_ERROR;
  }
}

int tkbx_compare_table(const tkbx_compare* compare, int names, tkbx_table* out) {
  if (compare == nullptr || out == nullptr) return TKBX_ERROR;
  const tkbhost::CellTable& source = names ? compare->names : compare->rows;
  out->rows = source.rows;
  out->columns = source.columns;
  out->text = source.text.c_str();
  out->lengths = source.lengths.data();
  return TKBX_OK;
}

const char* tkbx_compare_summary(tkbx_compare* compare, size_t* length) {
  if (compare == nullptr) return nullptr;
  try {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    // The data folders' code tables are the caller's to read; the transitions come without
    // descriptions.
    const tkbtool::TkbDescriptions none;
    compare->comparison->WriteJsonMembers(none, none, &writer);
    writer.EndObject();
    compare->summary.assign(buffer.GetString(), buffer.GetSize());
  } catch (...) {
    return nullptr;
  }
  if (length != nullptr) *length = compare->summary.size();
  return compare->summary.c_str();
}

}  // extern "C"
