#pragma once
// Reader of the localised text tables: XML files of id and text pairs, saved
// either as a spreadsheet (Workbook, Worksheet, Table, Row, Cell, Data) or as
// a database export (Dataroot, Row, Id, String). Every entry goes to a string
// sink, normally the application's table of texts.

#include <memory>
#include <string>

namespace Lark {

class XMLElement;
class XMLParser;

// Receives the entries of a text table. A later entry with the same id
// replaces an earlier one.
class IStringSink {
 public:
  virtual ~IStringSink() = default;
  virtual void SetString(const std::string& id, const std::wstring& text) = 0;
};

class PropertiesParser {
 public:
  explicit PropertiesParser(IStringSink* application);
  virtual ~PropertiesParser();
  PropertiesParser(const PropertiesParser&) = delete;
  PropertiesParser& operator=(const PropertiesParser&) = delete;

  // Reads one table through the file layer; true when no error was recorded.
  // Entries read before an error stay stored.
  bool ParsePropertiesFile(const std::string& fileName);
  std::string GetErrorText() const { return errorText_; }
  bool HasError() const { return hasError_; }

 private:
  void Fail(const std::string& message);
  bool ReadWorkbook();
  bool ReadWorksheet();
  bool ReadTable();
  bool ReadRow();
  bool ReadCell(std::wstring& value);
  bool ReadDataroot();
  bool ReadExportRow();
  bool ReadElementText(std::wstring& result, const char* level);
  bool Next(XMLElement& element, const char* level);
  bool SkipElement(const char* name);
  void Store(const std::wstring& id, const std::wstring& text);

  IStringSink* application_;
  std::unique_ptr<XMLParser> parser_;
  std::string errorText_;
  bool hasError_ = false;
};

}  // namespace Lark
