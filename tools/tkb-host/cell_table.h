// CellTable keeps rows of cells as the C interface hands them to its caller (tkbx_table): the
// bytes of every cell one after another, and their lengths.
#ifndef TKBGROUP_TOOLS_TKB_HOST_CELL_TABLE_H_
#define TKBGROUP_TOOLS_TKB_HOST_CELL_TABLE_H_

#include <string>
#include <vector>

namespace tkbhost {

struct CellTable {
  size_t rows = 0;
  size_t columns = 0;
  std::string text;
  std::vector<size_t> lengths;

  void Add(const std::vector<std::string>& cells) {
    for (const std::string& cell : cells) {
      text += cell;
      lengths.push_back(cell.size());
    }
    ++rows;
  }
  void Clear() {
    rows = 0;
    text.clear();
    lengths.clear();
  }
};

}  // namespace tkbhost

#endif  // TKBGROUP_TOOLS_TKB_HOST_CELL_TABLE_H_
