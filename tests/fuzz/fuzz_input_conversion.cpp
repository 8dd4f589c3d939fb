// Fuzzes the conversion of a finished entry line into each kind of target.
//
// Input: three setting bytes (the size of a fixed field, the cursor's column and
// row for the entry), then the line of up to 255 bytes. The line goes straight into
// the four conversions, which are checked against each other and against a small
// model of the text rule; then it is typed into PromptedInput for each target, and
// the stored value must be the one that the conversion gave.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "console/input_conversion.hpp"
#include "console/line_editor.hpp"
#include "console/program_stop.hpp"
#include "console/prompted_input.hpp"
#include "tests/fuzz/fuzz_support.hpp"
#include "tests/unit/test_support.hpp"

namespace velmarik {
namespace {

using fuzzing::Expect;

constexpr std::size_t kLongestLine = 255;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The text rule, written out plainly: blanks skipped; a quoted item up to the next
// quote or the end, where only blanks may follow the closing quote; otherwise up to
// the end, with a comma making the line invalid and trailing spaces removed.
Conversion<std::string> ModelText(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  if (i < line.size() && line[i] == '"') {
    std::size_t close = line.find('"', i + 1);
    if (close == std::string_view::npos) return {ConversionStatus::Ok, std::string(line.substr(i + 1))};
    for (std::size_t k = close + 1; k < line.size(); ++k) {
      if (!IsBlank(line[k])) return {ConversionStatus::Invalid, {}};
    }
    return {ConversionStatus::Ok, std::string(line.substr(i + 1, close - i - 1))};
  }
  std::string_view item = line.substr(i);
  if (item.find(',') != std::string_view::npos) return {ConversionStatus::Invalid, {}};
  while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
  return {ConversionStatus::Ok, std::string(item)};
}

// A plain decimal integer such as " -12 34": its value, when the line is one.
bool PlainInteger(std::string_view line, double& value) {
  std::string digits;
  bool negative = false;
  bool sign_allowed = true;
  for (char c : line) {
    if (c == ' ') continue;
    if (sign_allowed && (c == '-' || c == '+')) {
      negative = c == '-';
      sign_allowed = false;
      continue;
    }
    if (c < '0' || c > '9') return false;
    sign_allowed = false;
    digits.push_back(c);
  }
  if (digits.empty() || digits.size() > 15) return false;
  value = static_cast<double>(std::stoll(digits)) * (negative ? -1 : 1);
  return true;
}

bool SameSingle(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void CheckConversions(std::string_view line) {
  Conversion<std::string> text = ConvertText(line);
  Conversion<std::string> model = ModelText(line);
  Expect(text.status == model.status, "text status differs from the text rule");
  Expect(text.value == model.value, "text item differs from the text rule");

  Conversion<double> number = ConvertNumber(line);
  Conversion<std::int16_t> integer = ConvertInteger(line);
  Conversion<float> single = ConvertSingle(line);
  if (number.status != ConversionStatus::Ok) {
    Expect(integer.status == number.status, "integer status differs from the number's");
    Expect(single.status == number.status, "single status differs from the number's");
    return;
  }
  Expect(std::isfinite(number.value), "a converted number is not finite");
  double plain = 0;
  if (PlainInteger(line, plain)) Expect(number.value == plain, "a plain integer reads wrongly");

  double rounded = std::nearbyint(number.value);
  if (rounded >= -32768 && rounded <= 32767) {
    Expect(integer.status == ConversionStatus::Ok, "an integer in range is refused");
    Expect(integer.value == rounded, "the integer is not the rounded number");
  } else {
    Expect(integer.status == ConversionStatus::Overflow, "an integer out of range is taken");
  }
  if (single.status == ConversionStatus::Ok) {
    Expect(std::isfinite(single.value), "a converted single is not finite");
    Expect(SameSingle(single.value, static_cast<float>(number.value)),
           "the single is not the rounded number");
  } else {
    Expect(single.status == ConversionStatus::Overflow, "a single fails other than by overflow");
    Expect(std::fabs(number.value) > 3.4e38, "a single in range is refused");
  }
}

struct EntrySetting {
  int row = 1;
  int column = 1;
  bool keep_line = false;
  std::string_view prompt;
};

// Types the line and Enter into PromptedInput, and an empty line after it when the
// line does not convert, since that is asked for again and the empty line always
// converts.
void Enter(const EntrySetting& setting, const std::string& line, bool converts,
           InputTarget target) {
  testing::HeadlessConsole headless;
  TextScreen& screen = headless.console.Screen();
  screen.MoveCursor(setting.row, setting.column);
  for (char c : line) headless.keys.Add(CodeKey(static_cast<std::uint8_t>(c)));
  headless.keys.Add(CodeKey(kEnterCode));
  if (!converts) headless.keys.Add(CodeKey(kEnterCode));
  try {
    PromptedInput(headless.console, setting.prompt, target,
                  InputOptions{.question_mark = false, .keep_line = setting.keep_line});
  } catch (const ProgramStop&) {
    fuzzing::Fail("line entry stopped the program");
  }
  Expect(screen.CursorRow() >= 1 && screen.CursorRow() <= kScreenRows, "cursor row off the grid");
  Expect(screen.CursorColumn() >= 1 && screen.CursorColumn() <= kPastEnd,
         "cursor column off the grid");
}

void CheckEntries(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return;
  std::size_t field_size = 1 + data[0] % 40;
  EntrySetting setting;
  setting.column = 1 + data[1] % kScreenColumns;
  setting.row = 1 + data[2] % kScreenRows;
  setting.keep_line = (data[0] & 0x80) != 0;
  setting.prompt = (data[1] & 0x80) != 0 ? "Category (1-2):  " : "";

  std::string line;
  for (std::size_t i = 3; i < size && line.size() < kLongestLine; ++i) {
    // Only the codes that line entry stores as typed characters make up the line;
    // which those are is the editor's own rule, not what this fuzzer checks.
    if (LineEditor::IsStoredCharacter(CodeKey(data[i]))) line.push_back(static_cast<char>(data[i]));
  }

  Conversion<std::int16_t> integer = ConvertInteger(line);
  std::int16_t stored_integer = 12345;
  Enter(setting, line, integer.status == ConversionStatus::Ok, &stored_integer);
  Expect(stored_integer == (integer.status == ConversionStatus::Ok ? integer.value : 0),
         "entry stored another integer");

  Conversion<float> single = ConvertSingle(line);
  float stored_single = 12345.0F;
  Enter(setting, line, single.status == ConversionStatus::Ok, &stored_single);
  Expect(SameSingle(stored_single, single.status == ConversionStatus::Ok ? single.value : 0.0F),
         "entry stored another single");

  Conversion<std::string> text = ConvertText(line);
  bool text_converts = text.status == ConversionStatus::Ok;
  std::string expected_text = text_converts ? text.value : std::string();

  // The field is exactly as large as it says, so that a write past it is caught.
  std::vector<char> field(field_size, 'X');
  Enter(setting, line, text_converts, FixedField{field.data(), field.size()});
  std::string expected_field = expected_text.substr(0, field_size);
  expected_field.resize(field_size, ' ');
  Expect(std::string(field.begin(), field.end()) == expected_field, "entry stored another field");

  std::string stored_text = "unchanged";
  Enter(setting, line, text_converts, &stored_text);
  Expect(stored_text == expected_text, "entry stored another string");
}

}  // namespace
}  // namespace velmarik

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 3 + velmarik::kLongestLine) return -1;
  // The entry line never holds code 0, so the direct conversions do not get it either.
  std::string line;
  for (std::size_t i = 3; i < size; ++i) {
    if (data[i] != 0) line.push_back(static_cast<char>(data[i]));
  }
  velmarik::CheckConversions(line);
  velmarik::CheckEntries(data, size);
  return 0;
}
