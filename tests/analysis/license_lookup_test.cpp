/*
 * Checks the compiled license tables against the JSON documents they are built from: the current
 * identifier list and the legacy names document, whose paths come from build-defined macros. Each
 * document is parsed with nlohmann's ordered_json so member order follows the file. Every entry is
 * then looked up by identifier, and its name and URL list are compared. Further tests show that
 * lookups match exact bytes only and that empty URL lists stay empty.
 */
#include "analysis/license_lookup.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "analysis/license_documents.h"

namespace {

using Json = nlohmann::ordered_json;

// Binary mode passes the bytes to the parser unchanged; Json::parse throws on malformed text,
// which fails the test.
Json read_document(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return Json::parse(text);
}

// Copies the URLs from license_entry_urls into strings so they compare directly with the
// document's arrays.
std::vector<std::string> urls_of(const tvq::LicenseEntry& entry) {
  auto urls = tvq::license_entry_urls(entry);
  return {urls.begin(), urls.end()};
}

// Every identifier of the published list is found with its exact name and
// URLs: the compiled table carries the document's bytes unchanged.
TEST(LicenseLookup, CurrentListMatchesTheDocument) {
  Json doc = read_document(TVQ_SPDX_LICENSE_LIST_FILE);
  const auto& licenses = doc.at("licenses");
  ASSERT_EQ(licenses.size(), 727u);
  // The compiled table must hold the same number of records as the document, so no entry is
  // dropped or added.
  EXPECT_EQ(tvq::license_documents::current_list().records.size(), 727u);
  for (const auto& entry : licenses) {
    std::string id = entry.at("licenseId").get<std::string>();
    auto found = tvq::find_current_license(id);
    ASSERT_TRUE(found) << id;
    EXPECT_EQ(found->name, entry.at("name").get<std::string>()) << id;
    EXPECT_EQ(urls_of(*found), entry.at("seeAlso").get<std::vector<std::string>>()) << id;
  }
}

TEST(LicenseLookup, LegacyNamesMatchTheDocument) {
  Json doc = read_document(TVQ_LEGACY_LICENSE_NAMES_FILE);
  std::vector<std::string> members;
  // ordered_json keeps insertion order, so this pins both the set and the order of the top-level
  // members.
  for (const auto& [key, value] : doc.items()) members.push_back(key);
  EXPECT_EQ(members, (std::vector<std::string>{"baseline_ref", "baseline_version", "current_source",
                                               "current_version", "licenses"}));
  const auto& licenses = doc.at("licenses");
  ASSERT_EQ(licenses.size(), 29u);
  std::string previous;
  for (const auto& [id, entry] : licenses.items()) {
    // std::string compares bytes, so strict less-than requires ascending byte order with no
    // duplicates; the empty starting value sorts before any identifier.
    EXPECT_LT(previous, id) << "identifiers in ascending byte order";
    previous = id;
    auto found = tvq::find_legacy_license(id);
    ASSERT_TRUE(found) << id;
    EXPECT_EQ(found->name, entry.at("name").get<std::string>()) << id;
    EXPECT_EQ(urls_of(*found), entry.at("urls").get<std::vector<std::string>>()) << id;
    EXPECT_FALSE(found->urls.empty()) << id;
  }
}

TEST(LicenseLookup, ExactBytesOnly) {
  // Case changes, surrounding spaces, expressions, prefixes, extensions and the empty string all
  // miss in both tables.
  for (const char* id : {"mit", "MIT ", " MIT", "", "MIT OR Apache-2.0", "Apache-2", "ZPL-2.1x", "0"}) {
    EXPECT_FALSE(tvq::find_current_license(id)) << id;
    EXPECT_FALSE(tvq::find_legacy_license(id)) << id;
  }
  EXPECT_TRUE(tvq::find_current_license("0BSD"));        // first entry
  EXPECT_TRUE(tvq::find_current_license("ZPL-2.1"));     // last entry
  EXPECT_TRUE(tvq::find_current_license("GPL-2.0+"));    // deprecated
  EXPECT_TRUE(tvq::find_legacy_license("bzip2-1.0.6"));  // last in byte order
  // This identifier exists only in the legacy table, so the two lookups search separate data.
  EXPECT_FALSE(tvq::find_current_license("KiCad-libraries-exception"));
  EXPECT_TRUE(tvq::find_legacy_license("KiCad-libraries-exception"));
}

TEST(LicenseLookup, EmptyUrlListsStayEmpty) {
  for (const char* id : {"ALGLIB-Documentation", "HPND-Netrek", "SchemeReport"}) {
    auto found = tvq::find_current_license(id);
    ASSERT_TRUE(found) << id;
    EXPECT_TRUE(found->urls.empty()) << id;
  }
}

}  // namespace
