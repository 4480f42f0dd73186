// Generates a tariff (tariff.h) for a generated data set, so that the hosts' pricing can be
// tried and measured on it: one row for each TKB of the data set's code table but the error
// groups of chapter "U", with prices for every route, trimpoints, an excess bed day price and a
// unit price (for unbundled TKBs and the modes priced per attendance, day or session). A few
// TKBs have no row and a few rows lack a price, as in a real tariff, so that what cannot be
// priced is exercised too. It draws from a generator of its own, so the tables and requests
// are the same with or without it; the same seed and tables give the same bytes.
#ifndef TKBGROUP_TOOLS_TKB_SYNTH_TARIFF_GENERATOR_H_
#define TKBGROUP_TOOLS_TKB_SYNTH_TARIFF_GENERATOR_H_

#include <cstdint>
#include <string>

#include "plain_tables.h"

namespace tkbtool {

// The text of the tariff CSV file, its header first.
std::string GenerateTariff(const PlainTables& tables, uint64_t seed);

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_SYNTH_TARIFF_GENERATOR_H_
