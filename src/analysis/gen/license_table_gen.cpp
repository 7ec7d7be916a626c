// Build-time compiler of the two built-in license documents.
//
//   tvq_license_table_gen CURRENT_LIST_JSON LEGACY_NAMES_JSON OUTPUT_CPP
//
// Reads the SPDX License List ("licenses": an array of entry objects with
// "licenseId", "name" and "seeAlso") and the legacy names document
// ("licenses": an object keyed by identifier, each value with "name" and
// "urls"), and writes a C++ source file that defines the tables declared in
// analysis/license_documents.h. The program itself then never parses JSON.
//
// Entries keep their document order. Of the current list, an entry that is
// not an object or has no string "licenseId" is passed over, and only the
// first entry of an identifier is kept (a later one could never be found).
// Every kept entry must have a string "name" and an array of strings as its
// URL list; anything else is a broken document and fails the build with a
// message naming the file, the identifier and the member.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Entry {
  std::string id;
  std::string name;
  std::vector<std::string> urls;
};

struct Document {
  std::vector<Entry> entries;  // document order
};

// A failure of the generator: the message is printed and the build stops.
struct Failure {
  std::string message;
};

Failure broken(const std::string& path, const std::string& what) {
  return Failure{"broken license document " + path + ": " + what};
}

using Json = nlohmann::ordered_json;

Json read_json(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure{path + ": cannot be opened"};
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Json doc = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) {
    // Parse again with exceptions only to obtain the reader's description of the fault.
    try {
      Json again = Json::parse(text);
    } catch (const Json::parse_error& e) {
      throw broken(path, std::string("not valid JSON: ") + e.what());
    }
    throw broken(path, "not valid JSON");
  }
  return doc;
}

Entry read_entry(const std::string& path, const std::string& id, const Json& value, const char* urls_key) {
  std::string where = "license \"" + id + "\": ";
  if (!value.is_object()) throw broken(path, where + "entry is not an object");
  auto name = value.find("name");
  if (name == value.end() || !name->is_string()) throw broken(path, where + "\"name\" is not a string");
  auto urls = value.find(urls_key);
  if (urls == value.end() || !urls->is_array())
    throw broken(path, where + "\"" + urls_key + "\" is not an array");
  Entry entry{id, name->get<std::string>(), {}};
  for (size_t i = 0; i < urls->size(); ++i) {
    const Json& url = (*urls)[i];
    if (!url.is_string())
      throw broken(path, where + "\"" + urls_key + "\" item " + std::to_string(i) + " is not a string");
    entry.urls.push_back(url.get<std::string>());
  }
  return entry;
}

Document read_current_list(const std::string& path) {
  Json doc = read_json(path);
  if (!doc.is_object() || !doc.contains("licenses") || !doc["licenses"].is_array())
    throw broken(path, "\"licenses\" is not an array");
  Document out;
  std::set<std::string> seen;
  for (const Json& item : doc["licenses"]) {
    if (!item.is_object()) continue;
    auto id = item.find("licenseId");
    if (id == item.end() || !id->is_string()) continue;
    std::string key = id->get<std::string>();
    if (!seen.insert(key).second) continue;  // shadowed by an earlier entry
    out.entries.push_back(read_entry(path, key, item, "seeAlso"));
  }
  return out;
}

Document read_legacy_names(const std::string& path) {
  Json doc = read_json(path);
  if (!doc.is_object() || !doc.contains("licenses") || !doc["licenses"].is_object())
    throw broken(path, "\"licenses\" is not an object");
  Document out;
  std::set<std::string> seen;
  for (const auto& [key, value] : doc["licenses"].items()) {
    if (!seen.insert(key).second) continue;
    out.entries.push_back(read_entry(path, key, value, "urls"));
  }
  return out;
}

// A C++ string_view literal of the exact bytes. Octal escapes have at most
// three digits, so a following digit is never taken into the escape.
std::string literal(std::string_view bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F && c != '?') {
      out += static_cast<char>(c);
    } else {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  out += "\"sv";
  return out;
}

void emit_document(std::ostream& out, const char* name, const Document& doc) {
  std::vector<uint32_t> order(doc.entries.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](uint32_t a, uint32_t b) { return doc.entries[a].id < doc.entries[b].id; });

  out << "constexpr std::string_view k" << name << "Urls[] = {\n";
  size_t url_count = 0;
  for (const Entry& e : doc.entries)
    for (const std::string& url : e.urls) {
      out << "    " << literal(url) << ",\n";
      ++url_count;
    }
  if (url_count == 0) out << "    \"\"sv,\n";  // no zero-length arrays
  out << "};\n\n";

  out << "constexpr LicenseRecord k" << name << "Records[] = {\n";
  uint32_t first = 0;
  for (const Entry& e : doc.entries) {
    out << "    {" << literal(e.id) << ", " << literal(e.name) << ", " << first << ", " << e.urls.size()
        << "},\n";
    first += static_cast<uint32_t>(e.urls.size());
  }
  if (doc.entries.empty()) out << "    {\"\"sv, \"\"sv, 0, 0},\n";
  out << "};\n\n";

  out << "constexpr uint32_t k" << name << "ById[] = {";
  for (size_t i = 0; i < order.size(); ++i) out << (i % 16 == 0 ? "\n    " : " ") << order[i] << ",";
  if (order.empty()) out << "0";
  out << "\n};\n\n";

  out << "constexpr LicenseDocument k" << name << "{\n"
      << "    std::span<const LicenseRecord>(k" << name << "Records, " << doc.entries.size() << "),\n"
      << "    std::span<const uint32_t>(k" << name << "ById, " << doc.entries.size() << "),\n"
      << "    std::span<const std::string_view>(k" << name << "Urls, " << url_count << "),\n"
      << "};\n\n";
}

std::string generate(const Document& current, const Document& legacy) {
  std::ostringstream out;
  out << "// Generated at build time from the built-in license documents. Do not edit.\n"
      << "#include \"analysis/license_documents.h\"\n\n"
      << "namespace tvq::license_documents {\n"
      << "namespace {\n\n"
      << "using namespace std::string_view_literals;\n\n";
  emit_document(out, "CurrentList", current);
  emit_document(out, "LegacyNames", legacy);
  out << "}  // namespace\n\n"
      << "const LicenseDocument& current_list() { return kCurrentList; }\n"
      << "const LicenseDocument& legacy_names() { return kLegacyNames; }\n\n"
      << "}  // namespace tvq::license_documents\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: tvq_license_table_gen CURRENT_LIST_JSON LEGACY_NAMES_JSON OUTPUT_CPP\n";
    return 2;
  }
  try {
    Document current = read_current_list(argv[1]);
    Document legacy = read_legacy_names(argv[2]);
    std::string code = generate(current, legacy);
    // Written beside the target and renamed, so that a failed run leaves no
    // half-written table behind.
    std::string output = argv[3];
    std::string partial = output + ".partial";
    {
      std::ofstream out(partial, std::ios::binary | std::ios::trunc);
      out << code;
      if (!out.flush()) throw Failure{partial + ": cannot be written"};
    }
    if (std::rename(partial.c_str(), output.c_str()) != 0) throw Failure{output + ": cannot be written"};
  } catch (const Failure& e) {
    std::cerr << "tvq_license_table_gen: " << e.message << "\n";
    return 1;
  }
  return 0;
}
