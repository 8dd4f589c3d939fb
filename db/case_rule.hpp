// The case rule of database file names. A name is used as typed; where a part of it
// (a folder, or the file at the end) names nothing, an entry of its folder that
// differs from it only in the case of a to z is used instead, so that a name the
// file selection upper-cased ("SUB/INSIDE") still reaches "sub/inside". An existing
// name that matches exactly always wins; of several that differ in case, the
// smallest by byte order is taken, whatever the folder's order.
#pragma once

#include <string>

namespace velmarik {

struct CaseRuleMatch {
  enum class Outcome {
    FolderMissing,  // a folder of the path matches no folder in any case
    Found,          // `path` names an existing entry
    Absent,         // no entry matches: `path` is the name to create
  };
  Outcome outcome = Outcome::Absent;
  // With the folders as found and the last part as found, or, for a file to
  // create, as given.
  std::string path;
};

// Applies the case rule to every part of `name` (a host file name), one folder
// after the other, then the file.
CaseRuleMatch MatchByCaseRule(const std::string& name);

}  // namespace velmarik
