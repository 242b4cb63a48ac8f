// A small JSON writer for the probe's --json output (UTF-8).
#pragma once
#include <cstdint>
#include <string>

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
void appendUtf8(std::string& out, const char16_t* text, uint64_t length);

class JsonWriter {
 public:
  void beginObject() { separate(); out_ += '{'; first_ = true; }
  void endObject() { out_ += '}'; first_ = false; }
  void beginArray() { separate(); out_ += '['; first_ = true; }
  void endArray() { out_ += ']'; first_ = false; }
  void key(const char* name) {
    separate();
    appendQuoted(name);
    out_ += ':';
    first_ = true;  // the value follows without a comma
  }
  void string(const char* utf8) { separate(); appendQuoted(utf8); }
  void string(const char16_t* text, uint64_t length);
  void number(int64_t value) { separate(); out_ += std::to_string(value); }
  void number(uint64_t value) { separate(); out_ += std::to_string(value); }
  void number(uint32_t value) { number(uint64_t(value)); }
  void number(int32_t value) { number(int64_t(value)); }
  void number(double value);  // shortest text that reads back to the same double
  void boolean(bool value) { separate(); out_ += value ? "true" : "false"; }
  const std::string& text() const { return out_; }

 private:
  void separate() {
    if (!first_) out_ += ',';
    first_ = false;
  }
  void appendQuoted(const char* utf8);
  std::string out_;
  bool first_ = true;
};
