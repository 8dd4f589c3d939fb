#include "app/command_line.hpp"

#include <getopt.h>

#include <algorithm>
#include <vector>

#include "console/one_line_text.hpp"

#ifndef VELMARIK_VERSION
#error "VELMARIK_VERSION is the project's version, set by the build"
#endif

namespace velmarik {

namespace {

// One form of the command line. The plain run has no option; every other form is
// named by its option. The usage and the help are written from this table.
struct CommandForm {
  CommandAction action;
  std::string_view short_option;  // "-h", or empty
  std::string_view long_option;   // "--help", or empty for the plain run
  bool takes_csv;                 // "CSV" must follow
  bool takes_database;            // "[DATABASE]" may follow
  std::string_view summary;       // the help's line for the option
};

constexpr CommandForm kForms[] = {
    {CommandAction::Run, "", "", false, true, ""},
    {CommandAction::Help, "-h", "--help", false, false, "print this help and exit"},
    {CommandAction::Version, "-V", "--version", false, false, "print the version and exit"},
    {CommandAction::ExportCsv, "", "--export-csv", false, true,
     "write the citations of DATABASE to standard output as CSV"},
    {CommandAction::ImportCsv, "", "--import-csv", true, true,
     "add the rows of CSV (\"-\": standard input) to DATABASE as\n"
     "citations, once every row is checked"},
};

constexpr std::string_view kProgramName = "velmarik";

const CommandForm& PlainRun() { return kForms[0]; }

// The code getopt_long returns for a form's option: its short letter when it has
// one, else a number past every letter.
int OptionCode(std::size_t form_index) {
  const CommandForm& form = kForms[form_index];
  if (!form.short_option.empty()) return static_cast<unsigned char>(form.short_option[1]);
  return 256 + static_cast<int>(form_index);
}

const CommandForm* FormOfCode(int code) {
  for (std::size_t i = 0; i < std::size(kForms); ++i) {
    if (!kForms[i].long_option.empty() && OptionCode(i) == code) return &kForms[i];
  }
  return nullptr;
}

// The forms whose long option begins with what was typed, "--exp" for example.
std::vector<const CommandForm*> FormsAbbreviatedBy(std::string_view typed) {
  std::vector<const CommandForm*> forms;
  for (const CommandForm& form : kForms) {
    if (!form.long_option.empty() && form.long_option.starts_with(typed)) forms.push_back(&form);
  }
  return forms;
}

// An argument as it stands in a message: quoted, with control characters shown as
// "?" so that an argument cannot send escape sequences to the terminal.
std::string Quoted(std::string_view argument) { return "\"" + ShownOnOneLine(argument) + "\""; }

CommandLine Misuse(std::string problem) {
  CommandLine command;
  command.action = CommandAction::Misuse;
  command.problem = std::move(problem);
  return command;
}

// "-h|--help", or "--help" for a form with a long option only.
std::string OptionNames(const CommandForm& form, std::string_view separator) {
  if (form.short_option.empty()) return std::string(form.long_option);
  return std::string(form.short_option) + std::string(separator) + std::string(form.long_option);
}

}  // namespace

CommandLine ParseCommandLine(std::span<const std::string_view> arguments) {
  // getopt_long reads a C argument vector of its own. The "-" that begins the short
  // options makes it hand over each operand in its place, so nothing is reordered and
  // the CSV of --import-csv is the first operand wherever the option stands; the ":"
  // keeps its own messages off standard error.
  std::vector<std::string> texts{std::string(kProgramName)};
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(texts.size());
  std::string short_options = "-:";
  std::vector<option> long_options;
  for (std::size_t i = 0; i < std::size(kForms); ++i) {
    const CommandForm& form = kForms[i];
    if (form.long_option.empty()) continue;
    if (!form.short_option.empty()) short_options += form.short_option[1];
    // --import-csv=CSV, or the CSV as the first operand.
    long_options.push_back({form.long_option.data() + 2, form.takes_csv ? optional_argument : no_argument,
                            nullptr, OptionCode(i)});
  }
  long_options.push_back({nullptr, 0, nullptr, 0});

  const CommandForm* named_by = nullptr;
  std::vector<std::string_view> operands;
  std::optional<std::string> csv;
  optind = 0;  // a fresh scan, even after an earlier one
  opterr = 0;
  for (;;) {
    const int element = std::max(optind, 1);  // the argument getopt_long reads now
    const int code = getopt_long(argc, argv.data(), short_options.c_str(), long_options.data(), nullptr);
    if (code == -1) break;  // the end, or "--"
    if (code == 1) {
      operands.emplace_back(optarg);
      continue;
    }
    const std::string_view typed = argv[element];
    const bool is_long = typed.starts_with("--");
    const int letter = code == '?' ? optopt : code;
    const std::string name = is_long ? std::string(typed.substr(0, typed.find('=')))
                                     : std::string("-") + static_cast<char>(letter);
    if (code == '?') {
      if (!is_long) return Misuse("unknown option " + Quoted(name));
      const std::vector<const CommandForm*> forms = FormsAbbreviatedBy(name);
      if (forms.size() > 1) return Misuse("option " + Quoted(name) + " is ambiguous");
      if (forms.size() == 1) return Misuse("option " + Quoted(forms.front()->long_option) + " takes no value");
      return Misuse("unknown option " + Quoted(typed));
    }
    if (named_by != nullptr) {
      return Misuse("option " + Quoted(name) + " cannot follow " + Quoted(named_by->long_option));
    }
    named_by = FormOfCode(code);
    if (optarg != nullptr) csv = optarg;
  }
  for (int i = optind; i < argc; ++i) operands.emplace_back(argv[i]);

  const CommandForm* form = named_by != nullptr ? named_by : &PlainRun();
  CommandLine command;
  command.action = form->action;
  if (form->takes_csv && !csv) {
    if (!operands.empty()) {
      csv = std::string(operands.front());
      operands.erase(operands.begin());
    }
  }
  if (form->takes_csv) {
    if (!csv || csv->empty()) return Misuse("option " + Quoted(form->long_option) + " needs a CSV file");
    command.csv = *csv;
  }
  const std::size_t most = form->takes_database ? 1 : 0;
  if (operands.size() > most) return Misuse("unexpected argument " + Quoted(operands[most]));
  if (!operands.empty()) command.database = std::string(operands.front());
  return command;
}

void TakeDefaultDatabase(CommandLine& command, const char* value) {
  if (command.database || value == nullptr || *value == '\0') return;
  for (const CommandForm& form : kForms) {
    if (form.action == command.action && form.takes_database) command.database = value;
  }
}

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  std::vector<std::string_view> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return ParseCommandLine(arguments);
}

std::string UsageText() {
  std::string text;
  for (const CommandForm& form : kForms) {
    text += text.empty() ? "usage: " : "       ";
    text += kProgramName;
    if (!form.long_option.empty()) text += " " + OptionNames(form, "|");
    if (form.takes_csv) text += " CSV";
    if (form.takes_database) text += " [DATABASE]";
    text += "\n";
  }
  return text;
}

std::string HelpText() {
  std::vector<std::pair<std::string, std::string_view>> items = {
      {"DATABASE", "the database file, created empty when it does not exist\n"
                   "(default: $VELMARIK_DATABASE, else Velmarik in the current\n"
                   "directory); --export-csv only reads it; or a table on a\n"
                   "PostgreSQL server: postgresql://...#TABLE (a libpq URI,\n"
                   "TABLE Velmarik when none is given; see the manual page)"}};
  for (const CommandForm& form : kForms) {
    if (form.long_option.empty()) continue;
    items.emplace_back(OptionNames(form, ", ") + (form.takes_csv ? " CSV" : ""), form.summary);
  }
  items.emplace_back("--", "ends the options: a name that begins with \"-\" follows");
  std::size_t width = 0;
  for (const auto& item : items) width = std::max(width, item.first.size());

  std::string text = UsageText();
  text +=
      "\n"
      "The parking-citation database of a small police department, on a terminal\n"
      "of at least 80 columns and 25 rows.\n"
      "\n";
  for (const auto& [name, summary] : items) {
    // Each line of a summary stands in the same column.
    text += "  " + name + std::string(width - name.size() + 2, ' ');
    for (char c : summary) {
      text += c;
      if (c == '\n') text += std::string(width + 4, ' ');
    }
    text += "\n";
  }
  text +=
      "\n"
      "A long option may be shortened to a beginning that names it alone (--vers),\n"
      "and --import-csv=CSV is the same as --import-csv CSV.\n"
      "\n"
      "Environment:\n"
      "  VELMARIK_DATABASE         the DATABASE of every form when none is given\n"
      "  VELMARIK_PRINTER          where reports go: a device or a file, or \"|command\"\n"
      "                            (default: /dev/lp0, else lp when on PATH, with a\n"
      "                            job title, 12 cpi, 6 lpi and half-inch margins)\n"
      "  VELMARIK_PRINTER_CHARSET  CP437 or UTF-8: the character set of the report\n"
      "  LPDEST, PRINTER           the queue that lp prints to (else lpstat -d)\n"
      "  COMSPEC, SHELL            the command interpreter of choice 6 (else /bin/sh)\n"
      "  TERM                      the type of the terminal\n"
      "  LANG                      the locale (LC_ALL and LC_CTYPE come first): in a\n"
      "                            UTF-8 locale, screen and file names are UTF-8\n"
      "\n"
      "More in the manual page: man velmarik\n";
  return text;
}

std::string VersionText() { return std::string(kProgramName) + " " + VELMARIK_VERSION; }

std::string MisuseText(const CommandLine& command) {
  return std::string(kProgramName) + ": " + command.problem + "\n" + UsageText();
}

}  // namespace velmarik
