// formatDiagnostic: the first rule that applies turns a code and its argument into a line.
#include "foundation/memory.h"
#include "foundation/numeric.h"
#include "foundation/platform.h"
#include "loading/catalogue.h"
#include "loading/formatting_sink.h"
#include "loading/vrml_messages.h"

namespace {
// Appends to a fixed buffer and cuts whatever does not fit (one unit stays for the terminator).
struct TextBuilder {
  char16_t* data;
  uint32_t capacity;
  uint32_t length = 0;

  uint32_t room() const { return capacity - 1 - length; }
  void unit(char16_t c) {
    if (room() > 0) data[length++] = c;
  }
  void ascii(const char* text) {
    for (; *text && room() > 0; ++text) data[length++] = char16_t(static_cast<uint8_t>(*text));
  }
  // A zero-terminated 8-bit text from a reader, widened unit by unit.
  void widened(const uint8_t* text) {
    if (!text) return;
    for (; *text && room() > 0; ++text) data[length++] = *text;
  }
  void wide(const char16_t* text) {
    if (!text) return;
    for (; *text && room() > 0; ++text) data[length++] = *text;
  }
  void decimal(uint64_t value) {
    char16_t digits[24];
    char16_t* end = formatDecimal(value, digits);
    for (char16_t* d = digits; d < end; ++d) unit(*d);
  }
  void hex16(uint64_t value) {
    for (int shift = 60; shift >= 0; shift -= 4) unit(u"0123456789ABCDEF"[(value >> shift) & 15]);
  }
  void codedText(const CodedText* text) {
    if (text) length += convertCodedText(text, data + length, room());
  }
  void systemMessage(uint32_t error) {
    uint32_t limit = room() < 65535 ? room() : 65535;
    length += platformSystemMessage(error, data + length, limit);
  }
  char16_t* finish() {
    data[length] = 0;
    return data;
  }
};

template <class T>
const T* pointerOf(uint64_t argument) { return reinterpret_cast<const T*>(uintptr_t(argument)); }

uint64_t passOn(FormattingSink* sink, uint32_t code, uint64_t argument, const char16_t* trace) {
  return sink->innerCallback(sink->innerContext, code, argument, trace);
}
uint64_t passText(FormattingSink* sink, const char16_t* text, const char16_t* trace) {
  return passOn(sink, diag::finishedText, argumentOf(text), trace);
}

// Rules 3 and 4: a short-lived copy on the process heap; no memory means the line is dropped.
uint64_t passHeapCopy(FormattingSink* sink, const char* text, const char16_t* trace) {
  uint64_t length = 0;
  while (text[length]) ++length;
  char16_t* copy = static_cast<char16_t*>(processAllocate((length + 1) * sizeof(char16_t)));
  if (!copy) return 1;
  for (uint64_t i = 0; i < length; ++i) copy[i] = char16_t(static_cast<uint8_t>(text[i]));
  copy[length] = 0;
  uint64_t answer = passText(sink, copy, trace);
  processFree(copy);
  return answer;
}

const char* featureLevelName(uint64_t level) {
  struct Level {
    uint32_t value;
    const char* name;
  };
  static constexpr Level levels[] = {{0x9100, "9"},     {0x9200, "9.0b"}, {0x9300, "9.0c"},
                                     {0xA000, "10"},    {0xA100, "10.1"}, {0xB100, "11.1"},
                                     {0xB200, "11.2"},  {0xB300, "11.3"}, {0xB400, "11.4"},
                                     {0xC000, "12"}};
  for (const Level& l : levels)
    if (l.value == level) return l.name;
  return level < 0xB100 ? "11" : "12.1";
}

// A VRML parser code: its table's text with the node, field or name it was given. False when
// the code lies past the end of its table.
bool formatVrml(FormattingSink* sink, uint32_t code, uint64_t argument, TextBuilder& text) {
  uint32_t classBits = code >> 30;
  VrmlMessageTable table = vrmlMessageTable(classBits >= 2 ? 2 : classBits);
  uint32_t index = (code & 0x0FFFFFFFu) - 0x880;
  if (index >= table.count) return false;
  const VrmlMessage& row = table.rows[index];
  if (row.prefix < vrmlNoPrefix) {
    // A text with "%s" names a file: the argument is its name as a CodedText, whose bytes also
    // give the position of the line number.
    const char* message = row.text ? row.text : "";
    const char* quoted = message;
    while (*quoted && !(quoted[0] == '%' && quoted[1] == 's')) ++quoted;
    const CodedText* name = *quoted ? pointerOf<CodedText>(argument) : nullptr;
    const uint8_t* position = *quoted ? (name ? name->bytes : nullptr) : pointerOf<uint8_t>(argument);
    text.ascii(vrmlPrefixes[row.prefix]);
    if (row.lineFlag && position) {
      uint64_t line = formatLineNumber(sink, position);
      if (line) {
        text.ascii(" (line ");
        text.decimal(line);
        text.ascii(")");
      }
    }
    text.ascii(": ");
    for (const char* c = message; c < quoted; ++c) text.unit(char16_t(static_cast<uint8_t>(*c)));
    if (*quoted) {
      text.unit(u'"');
      text.codedText(name);
      text.unit(u'"');
      text.ascii(quoted + 2);
    }
    return true;
  }
  switch (index) {  // the notices of producer identification
    case 0:
      text.ascii("VRML info: written by ");
      text.widened(pointerOf<uint8_t>(argument));
      return true;
    case 1:
      text.ascii("VRML info: written ");
      text.codedText(pointerOf<CodedText>(argument));
      return true;
    case 2:
      text.ascii("VRML info: originally stored at \"");
      text.codedText(pointerOf<CodedText>(argument));
      text.ascii("\"");
      return true;
    case 3:
      text.ascii("VRML info: exported from \"");
      text.codedText(pointerOf<CodedText>(argument));
      text.ascii("\"");
      return true;
  }
  return false;
}

// Codes whose text embeds their argument (a name, a number, a comment). False for a code
// that has no formatted text.
bool formatCoded(uint32_t code, uint64_t argument, TextBuilder& text) {
  switch (code) {
    case 0x10000400u: text.ascii("IFF comment: "); text.widened(pointerOf<uint8_t>(argument)); return true;
    case 0x10000401u: text.ascii("IFF author: "); text.widened(pointerOf<uint8_t>(argument)); return true;
    case 0x10000402u: text.ascii("IFF copyright: "); text.widened(pointerOf<uint8_t>(argument)); return true;
    case 0x10000403u: text.ascii("IFF name: "); text.widened(pointerOf<uint8_t>(argument)); return true;
    case 0x10000800u: text.ascii("STL info: written by "); text.widened(pointerOf<uint8_t>(argument)); return true;
    case 0x10000801u:
      text.ascii("STL info: written ");
      text.codedText(pointerOf<CodedText>(argument));
      return true;
    case 0x10000802u:
      text.ascii("STL info: written to \"");
      text.codedText(pointerOf<CodedText>(argument));
      text.ascii("\"");
      return true;
    case 0x10000d00u:
      text.ascii("D3D info: GPU supports Direct3D ");
      text.ascii(featureLevelName(argument));
      return true;
    case 0x40000401u: {
      const uint8_t* id = pointerOf<uint8_t>(argument);
      text.ascii("IFF warning: unknown chunk '");
      if (id)
        for (int i = 0; i < 4; ++i) text.unit(id[i]);
      text.ascii("'; skipping");
      return true;
    }
    case 0x40000602u:
    case 0x40000605u: {
      text.ascii(code == 0x40000602u
                     ? "PCX warning: non-zero padding in header (some programs might refuse to load the image): "
                     : "PCX warning: non-zero padding in palette: ");
      const uint8_t* padding = pointerOf<uint8_t>(argument);
      if (padding)
        for (int i = 0; i < 48; ++i) text.unit(padding[i] >= 30 && padding[i] <= 127 ? padding[i] : 0xFFFD);
      return true;
    }
    case 0x80000b00u:
      text.systemMessage(uint32_t(argument));
      return true;
    case 0x80000b01u: {
      static const char* const roots[] = {"HKCR\\", "HKCU\\", "HKLM\\", "HKU\\", "HKPD\\", "HKCC\\", "HKDD\\"};
      const RegistryKeyError* record = pointerOf<RegistryKeyError>(argument);
      if (!record) return false;
      text.ascii("Windows Registry Error: \"");
      // Predefined keys are 32-bit values, sign-extended when they travel as 64-bit handles.
      uint32_t root = uint32_t(record->rootKey) - 0x80000000u;
      bool predefined = (record->rootKey >> 32) == 0 || (record->rootKey >> 32) == 0xFFFFFFFFu;
      if (predefined && root < 7) text.ascii(roots[root]);
      text.wide(record->subkey);
      text.ascii("\": ");
      text.systemMessage(record->error);
      return true;
    }
    case 0x80000b02u: {
      const RegistryValueError* record = pointerOf<RegistryValueError>(argument);
      if (!record) return false;
      text.ascii("Windows Registry Error: \"");
      text.hex16(record->key);
      if (record->valueName) {
        text.unit(u'\\');
        text.wide(record->valueName);
      } else {
        text.ascii("\\(Default)");
      }
      text.ascii("\": ");
      text.systemMessage(record->error);
      return true;
    }
  }
  return false;
}
}  // namespace

void formattingSinkInit(FormattingSink* sink, void* innerContext, DiagnosticCallback innerCallback) {
  *sink = FormattingSink{};
  sink->head.context = sink;
  sink->head.callback = formatDiagnostic;
  sink->innerContext = innerContext;
  sink->innerCallback = innerCallback;
}

void formattingSinkSetText(FormattingSink* sink, const uint8_t* start, const uint8_t* end) {
  sink->textStart = start;
  sink->textEnd = end;
  sink->lastPosition = start;
  sink->lastLine = 1;
}

uint64_t formatLineNumber(FormattingSink* sink, const uint8_t* position) {
  const uint8_t* start = sink->source ? sink->source->textStart : sink->textStart;
  const uint8_t* end = sink->source ? sink->source->textEnd : sink->textEnd;
  if (!start || position < start || position > end) return 0;
  // Count from whichever known point is nearest: the start, or the last position forward or
  // backward. Messages mostly arrive in file order, so the total cost stays one pass.
  const uint8_t* last = sink->lastPosition;
  uint64_t line = 1;
  if (last && last >= start && last <= end && uint64_t(position - start) > uint64_t(last > position ? last - position : position - last)) {
    line = sink->lastLine;
    if (position >= last) {
      for (const uint8_t* p = last; p < position; ++p) line += *p == '\n';
    } else {
      for (const uint8_t* p = position; p < last; ++p) line -= *p == '\n';
    }
  } else {
    for (const uint8_t* p = start; p < position; ++p) line += *p == '\n';
  }
  sink->lastPosition = position;
  sink->lastLine = line;
  return line;
}

uint32_t detectCodePage(const uint8_t* bytes, uint32_t length) {
  uint64_t high = 0;
  for (uint32_t i = 0; i < length; ++i) {
    uint8_t b = bytes[i];
    uint32_t continuations = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : 0;
    if (continuations && continuations < length - i) {
      uint32_t k = 1;
      while (k <= continuations && (bytes[i + k] & 0xC0) == 0x80) ++k;
      if (k > continuations) return 65001;
    }
    high += b >= 0xC0;
  }
  return high * 4 >= uint64_t(length) * 3 ? 1251 : 0;
}

uint32_t convertCodedText(const CodedText* text, char16_t* out, uint32_t capacity) {
  if (!text->bytes || text->length == 0 || capacity == 0) return 0;
  uint32_t codePage = text->codePage ? text->codePage : detectCodePage(text->bytes, text->length);
  return platformMultiByteToWide(codePage, reinterpret_cast<const char*>(text->bytes), text->length,
                                 out, capacity);
}

uint64_t formatDiagnostic(void* sinkRecord, uint32_t code, uint64_t argument, const char16_t* trace) {
  FormattingSink* sink = static_cast<FormattingSink*>(sinkRecord);
  // Progress, finished texts and the two reserved codes are not texts: they pass through.
  if (code == diag::progress || code == diag::finishedText || code == diag::reservedWarning ||
      code == diag::reservedError)
    return passOn(sink, code, argument, trace);

  // An included file begins or ends: its name and its text, or the including file's again.
  if (code == diag::enterSource || code == diag::leaveSource) {
    DiagnosticSource* source = const_cast<DiagnosticSource*>(pointerOf<DiagnosticSource>(argument));
    if (!source) return 1;
    if (code == diag::enterSource) {
      source->outer = sink->source;
      source->outerPosition = sink->lastPosition;
      source->outerLine = sink->lastLine;
      sink->source = source;
      sink->lastPosition = nullptr;
    } else if (sink->source == source) {
      sink->source = source->outer;
      sink->lastPosition = source->outerPosition;
      sink->lastLine = source->outerLine;
    }
    return 1;
  }

  char16_t buffer[formatBufferUnits];
  TextBuilder text{buffer, formatBufferUnits};
  if (sink->source && sink->source->name.length) {  // "parts/wheel.wrl: VRML 2 error (line 3): ..."
    text.codedText(&sink->source->name);
    text.ascii(": ");
  }
  uint32_t low = code & 0x0FFFFFFFu;
  if (low >= 0x880 && low <= 0x8FF) {  // VRML parser codes are formatted with their names and fields
    if (!formatVrml(sink, code, argument, text)) text.ascii("<unknown>");
    return passText(sink, text.finish(), trace);
  }
  const char* fixed = findFixedText(code);  // a text of its own
  if (!fixed && (code == diag::freeInfo || code == diag::freeWarning || code == diag::freeError) && argument)
    fixed = pointerOf<char>(argument);  // the argument is the text
  if (fixed && !text.length) return passHeapCopy(sink, fixed, trace);
  if (fixed) {
    text.ascii(fixed);
    return passText(sink, text.finish(), trace);
  }
  // A family text with its argument, or a system error text; "<unknown>" when neither knows it.
  if (!formatCoded(code, argument, text)) text.ascii("<unknown>");
  return passText(sink, text.finish(), trace);
}
