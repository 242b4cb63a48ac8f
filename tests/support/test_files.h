// Reading and writing whole files in the test programs.
#pragma once
#include <cstdint>
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <vector>

namespace test_support {

// The whole file into `out` (replacing what it held); false when it cannot be opened.
template <class Bytes>
inline bool readFile(const std::string& path, Bytes* out) {
  out->clear();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
    out->insert(out->end(), reinterpret_cast<const uint8_t*>(buffer), reinterpret_cast<const uint8_t*>(buffer) + n);
  std::fclose(f);
  out->shrink_to_fit();  // exactly its size, so a read past the end trips the sanitizer
  return true;
}
// The whole file, or nothing when it cannot be opened.
inline std::vector<uint8_t> fileBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  readFile(path, &bytes);
  return bytes;
}
inline std::string fileText(const std::string& path) {
  std::string text;
  readFile(path, &text);
  return text;
}
// The bytes of a fuzz seed of tests/fuzz-seeds/<folder>/, or nothing when it is missing.
inline std::string seedBytes(const char* folder, const char* name) {
  return fileText(std::string(PLIMM_TEST_DATA) + "/fuzz-seeds/" + folder + "/" + name);
}

// Writes `bytes` as the whole file; false when it cannot be written.
template <class Bytes>
inline bool writeFile(const std::string& path, const Bytes& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && written;
}

// A file of the test's own in the scratch folder, holding `bytes`; returns its path.
template <class Bytes>
inline std::string scratchFile(const std::string& name, const Bytes& bytes) {
  std::string path = ::testing::TempDir() + name;
  writeFile(path, bytes);
  return path;
}

}  // namespace test_support
