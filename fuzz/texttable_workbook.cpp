// Fuzz target: text tables in the spreadsheet layout, read through the file
// layer from a real file. The input follows an opened workbook and table, so
// that mutations start deep inside the layout.

#include "fuzz/common/TableFuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  table_fuzz::Initialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return table_fuzz::ParseWithHeader("<?xml version=\"1.0\"?>\n<Workbook>\n<Worksheet>\n<Table>\n", data, size);
}
