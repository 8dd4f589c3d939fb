#include "app/command_line.hpp"

#include <algorithm>
#include <vector>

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

const CommandForm* FindOption(std::string_view argument) {
  for (const CommandForm& form : kForms) {
    if (form.long_option.empty()) continue;
    if (argument == form.short_option || argument == form.long_option) return &form;
  }
  return nullptr;
}

// An argument as it stands in a message: quoted, with control characters shown as
// "?" so that an argument cannot send escape sequences to the terminal.
std::string Quoted(std::string_view argument) {
  std::string text = "\"";
  for (char c : argument) {
    auto code = static_cast<unsigned char>(c);
    text += (code < 32 || code == 127) ? '?' : c;
  }
  return text + "\"";
}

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
  const CommandForm* form = &PlainRun();
  const CommandForm* named_by = nullptr;
  std::vector<std::string_view> operands;
  bool options_ended = false;
  for (std::string_view argument : arguments) {
    if (!options_ended && argument == "--") {
      options_ended = true;
      continue;
    }
    // A lone "-" is an operand, as for other programs.
    if (!options_ended && argument.size() > 1 && argument.front() == '-') {
      const CommandForm* option = FindOption(argument);
      if (option == nullptr) return Misuse("unknown option " + Quoted(argument));
      if (named_by != nullptr) {
        return Misuse("option " + Quoted(argument) + " cannot follow " + Quoted(named_by->long_option));
      }
      form = option;
      named_by = option;
      continue;
    }
    operands.push_back(argument);
  }
  CommandLine command;
  command.action = form->action;
  if (form->takes_csv) {
    if (operands.empty()) return Misuse("option " + Quoted(form->long_option) + " needs a CSV file");
    command.csv = std::string(operands.front());
    operands.erase(operands.begin());
  }
  const std::size_t most = form->takes_database ? 1 : 0;
  if (operands.size() > most) return Misuse("unexpected argument " + Quoted(operands[most]));
  if (!operands.empty()) command.database = std::string(operands.front());
  return command;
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
                   "(default: Velmarik in the current directory); --export-csv\n"
                   "only reads it"}};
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
      "Environment:\n"
      "  VELMARIK_PRINTER          where reports go: a device or a file, or \"|command\"\n"
      "                            (default: /dev/lp0, else \"|lp\" when lp is on PATH)\n"
      "  VELMARIK_PRINTER_CHARSET  CP437 or UTF-8: the character set of the report\n"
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
