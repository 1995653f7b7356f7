/*
 * Reads an XML text table by recursive descent: each Read function is entered just after its start
 * element was taken and consumes elements up to and including the matching end. The root loop
 * chooses between the spreadsheet path (Workbook down to Data) and the export path (Dataroot, Row,
 * Id and String), and both gather an id and a text per row for Store. A false return means that
 * the input stopped or an error was recorded, and it unwinds every level up to the root loop. The
 * readers share parser_, which lives only while ParsePropertiesFile runs, and the error state,
 * which Fail sets.
 */
#include "framework/data/PropertiesParser.h"

#include <cstdio>

#include "framework/data/StringUtils.h"
#include "framework/data/XMLParser.h"

namespace Lark {

namespace {

// Turns a null name into an empty string, since a std::string must not be built from a null
// pointer.
std::string NameOf(const XMLElement& e) { return e.GetName() ? e.GetName() : ""; }

}  // namespace

PropertiesParser::PropertiesParser(IStringSink* application) : application_(application) {}

PropertiesParser::~PropertiesParser() = default;

// Keeps the first error only, because what follows it is often just its consequence. The error
// stays with the object, so a later ParsePropertiesFile on it returns false too.
void PropertiesParser::Fail(const std::string& message) {
  if (hasError_) return;
  hasError_ = true;
  errorText_ = "PropertiesParser::" + message;
  if (parser_) {
    const int line = parser_->GetCurrentLineNum();
    if (line > 0) {
      char buf[32];
      std::snprintf(buf, sizeof buf, " on Line %d", line);
      errorText_ += buf;
    }
    const std::string file = parser_->GetFileName();
    if (!file.empty()) errorText_ += " in File '" + file + "'";
  }
}

bool PropertiesParser::ParsePropertiesFile(const std::string& fileName) {
  parser_ = std::make_unique<XMLParser>();
  parser_->OpenFile(fileName, UTFReader::kUtf8, false);
  parser_->SetSkipAttributes(true);
  if (!parser_->HasFailed()) {
    XMLElement e;
    while (parser_->NextElement(e)) {
      if (e.type == XMLElement::kStart) {
        if (e.NameEquals("Dataroot")) {
          if (!ReadDataroot()) break;
        } else if (e.NameEquals("Workbook")) {
          if (!ReadWorkbook()) break;
        } else {
          Fail("Invalid Section '" + NameOf(e) + "'");
          break;
        }
      } else if (e.type == XMLElement::kText) {
        Fail("Element Not Expected '" + NameOf(e) + "'");
        break;
      }
    }
  }
  // A file that could not be opened or parsed has no message of its own yet; the empty one still
  // records the position. After an earlier error this call changes nothing.
  if (parser_->HasFailed()) Fail("");
  parser_.reset();
  return !hasError_;
}

// On false the caller must return without looking at e. The level serves only the message.
bool PropertiesParser::Next(XMLElement& e, const char* level) {
  if (parser_->NextElement(e)) return true;
  // A malformed file is recorded once the parser has stopped; data that ends
  // inside an open element is an error of its own.
  if (!parser_->HasFailed()) Fail(std::string("Unexpected End of File in '") + level + "'");
  return false;
}

// Takes the whole unwanted element, so that the caller's loop does not mistake an inner end for
// its own.
bool PropertiesParser::SkipElement(const char* name) {
  // The name points into the parser's buffer and stays valid.
  if (parser_->SkipToEndElement(name)) return true;
  if (!parser_->HasFailed()) Fail(std::string("Unexpected End of File in '") + name + "'");
  return false;
}

// Each child is consumed whole, by its reader or by SkipElement, so the next kEnd seen here is the
// Workbook's own. Unknown children are skipped, while the export format treats them as errors.
bool PropertiesParser::ReadWorkbook() {
  XMLElement e;
  for (;;) {
    if (!Next(e, "Workbook")) return false;
    if (e.type == XMLElement::kEnd) return true;
    if (e.type == XMLElement::kText) {
      Fail("Element Not Expected '" + NameOf(e) + "'");
      return false;
    }
    if (e.type == XMLElement::kStart) {
      if (e.NameEquals("Worksheet") ? !ReadWorksheet() : !SkipElement(e.GetName())) return false;
    }
  }
}

bool PropertiesParser::ReadWorksheet() {
  XMLElement e;
  for (;;) {
    if (!Next(e, "Worksheet")) return false;
    if (e.type == XMLElement::kEnd) return true;
    if (e.type == XMLElement::kText) {
      Fail("Element Not Expected '" + NameOf(e) + "'");
      return false;
    }
    if (e.type == XMLElement::kStart) {
      if (e.NameEquals("Table") ? !ReadTable() : !SkipElement(e.GetName())) return false;
    }
  }
}

bool PropertiesParser::ReadTable() {
  XMLElement e;
  for (;;) {
    if (!Next(e, "Table")) return false;
    if (e.type == XMLElement::kEnd) return true;
    if (e.type == XMLElement::kText) {
      Fail("Element Not Expected '" + NameOf(e) + "'");
      return false;
    }
    if (e.type == XMLElement::kStart) {
      if (e.NameEquals("Row") ? !ReadRow() : !SkipElement(e.GetName())) return false;
    }
  }
}

// The first Cell is the id and the second the text, counted in document order. A row with one Cell
// stores an empty text.
bool PropertiesParser::ReadRow() {
  std::wstring id, text;
  int cells = 0;
  XMLElement e;
  for (;;) {
    if (!Next(e, "Row")) return false;
    if (e.type == XMLElement::kEnd) break;
    if (e.type == XMLElement::kText) {
      Fail("Element Not Expected '" + NameOf(e) + "'");
      return false;
    }
    if (e.type != XMLElement::kStart) continue;
    if (e.NameEquals("Cell") && cells < 2) {
      if (!ReadCell(cells == 0 ? id : text)) return false;
      ++cells;
    } else if (!SkipElement(e.GetName())) {
      return false;
    }
  }
  // Rows without an id, such as blank ones, store nothing.
  if (!id.empty()) Store(id, text);
  return true;
}

// Without a Data element the value keeps what the caller passed; with several, the last one
// counts.
bool PropertiesParser::ReadCell(std::wstring& value) {
  XMLElement e;
  for (;;) {
    if (!Next(e, "Cell")) return false;
    if (e.type == XMLElement::kEnd) return true;
    if (e.type == XMLElement::kText) {
      Fail("Element Not Expected '" + NameOf(e) + "'");
      return false;
    }
    if (e.type == XMLElement::kStart) {
      if (e.NameEquals("Data") ? !ReadElementText(value, "Data") : !SkipElement(e.GetName())) return false;
    }
  }
}

bool PropertiesParser::ReadDataroot() {
  XMLElement e;
  for (;;) {
    if (!Next(e, "Dataroot")) return false;
    if (e.type == XMLElement::kEnd) return true;
    if (e.type == XMLElement::kText) {
      Fail("Element Not Expected '" + NameOf(e) + "'");
      return false;
    }
    if (e.type == XMLElement::kStart) {
      if (!e.NameEquals("Row")) {
        Fail("Invalid Section '" + NameOf(e) + "'");
        return false;
      }
      if (!ReadExportRow()) return false;
    }
  }
}

// Id and String are matched by name, so their order does not matter. Unlike ReadRow, this stores a
// row even when its id is empty.
bool PropertiesParser::ReadExportRow() {
  std::wstring id, text;
  XMLElement e;
  for (;;) {
    if (!Next(e, "Row")) return false;
    if (e.type == XMLElement::kEnd) break;
    if (e.type == XMLElement::kText) {
      Fail("Unexpected Element: '" + NameOf(e) + "'");
      return false;
    }
    if (e.type != XMLElement::kStart) continue;
    if (e.NameEquals("Id")) {
      if (!ReadElementText(id, "Id")) return false;
    } else if (e.NameEquals("String")) {
      if (!ReadElementText(text, "String")) return false;
    } else {
      Fail("Invalid Section '" + NameOf(e) + "'");
      return false;
    }
  }
  Store(id, text);
  return true;
}

bool PropertiesParser::ReadElementText(std::wstring& result, const char* level) {
  // Cleared first, so that an element without text yields an empty string and not an earlier
  // value.
  result.clear();
  XMLElement e;
  for (;;) {
    if (!Next(e, level)) return false;
    if (e.type == XMLElement::kEnd) return true;
    if (e.type == XMLElement::kText) {
      result = e.text;
    } else if (e.type == XMLElement::kStart) {
      Fail("Unexpected Section: '" + NameOf(e) + "'");
      return false;
    }
  }
}

void PropertiesParser::Store(const std::wstring& id, const std::wstring& text) {
  // Without a sink the file is still parsed and checked. ToNarrowString keeps the low 8 bits of
  // each id character, so ids need to stay within that range; the text remains wide.
  if (!application_) return;
  application_->SetString(ToNarrowString(id), text);
}

}  // namespace Lark
