// The pure pieces of the server store: which DATABASE names a server, its split into
// URI and table, the URI as messages show it, the server's failures as the program's
// errors, and the server's message as one line of standard error.
#include <gtest/gtest.h>

#include <string>

#include "app/database_argument.hpp"
#include "db/server_connection.hpp"
#include "db/server_name.hpp"

namespace velmarik {
namespace {

TEST(ServerName, AServerIsNamedByItsSchemeAndItsTableFollowsTheMark) {
  struct Case {
    const char* database;
    bool server;
    const char* uri;
    const char* table;
  };
  const Case cases[] = {
      {"postgresql://host/db", true, "postgresql://host/db", "Velmarik"},
      {"postgres:///db?host=/run/x#Citations", true, "postgres:///db?host=/run/x", "Citations"},
      {"postgresql://h/db#", true, "postgresql://h/db", "Velmarik"},
      {"postgresql://h/db#data.dat", true, "postgresql://h/db", "data.dat"},
      {"postgresql://h/db#X' OR 'A' LIKE 'A", true, "postgresql://h/db", "X' OR 'A' LIKE 'A"},
      // A "#" in the user part's password is the password's, as libpq reads it.
      {"postgresql://clerk:se#cret@h/db", true, "postgresql://clerk:se#cret@h/db", "Velmarik"},
      {"postgresql://clerk:a#b#c@h/db#T", true, "postgresql://clerk:a#b#c@h/db", "T"},
      {"postgresql://clerk@h/db#a@b", true, "postgresql://clerk@h/db", "a@b"},
      {"postgresql://h:5432/db#x:y@z", true, "postgresql://h:5432/db", "x:y@z"},
      {"postgres:///db?host=/run/x#a@b", true, "postgres:///db?host=/run/x", "a@b"},
      {"Velmarik", false, "", ""},
      {"postgresql:/x", false, "", ""},
      {"POSTGRESQL://h/db", false, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NamesServer(c.database), c.server) << c.database;
    if (!c.server) continue;
    const StoreName name = ServerStoreName(c.database);
    EXPECT_EQ(name.server, c.uri) << c.database;
    EXPECT_EQ(name.name, c.table) << c.database;
  }
}

TEST(ServerName, MessagesShowTheUriWithoutItsPassword) {
  const std::pair<const char*, const char*> cases[] = {
      {"postgresql://clerk:s3cret@db.example/velmarik", "postgresql://clerk@db.example/velmarik"},
      {"postgresql://clerk:s3c@ret@host:5433/v?sslmode=require", "postgresql://clerk@host:5433/v?sslmode=require"},
      {"postgresql:///v?host=/run/pg&password=s3cret&user=clerk", "postgresql:///v?host=/run/pg&user=clerk"},
      {"postgresql://h/v?password=s3cret", "postgresql://h/v"},
      {"postgres://h1:5432,h2:5432/v?target_session_attrs=read-write",
       "postgres://h1:5432,h2:5432/v?target_session_attrs=read-write"},
      {"postgresql://", "postgresql://"},
      // libpq percent-decodes the names of settings: each of these is the password.
      {"postgresql:///v?host=/s&%70assword=s3cret&user=a", "postgresql:///v?host=/s&user=a"},
      {"postgresql:///v?passw%6Frd=s3cret", "postgresql:///v"},
      {"postgresql:///v?user=a&%70%61%73%73%77%6f%72%64=s3cret", "postgresql:///v?user=a"},
      {"postgresql:///v?PASSW%6FRD=s3cret&Password=s3cret&user=a", "postgresql:///v?user=a"},
      {"postgresql:///v?passw%6frd=s3cret&&", "postgresql:///v"},
      // Names that are not the password, as libpq reads them, stay.
      {"postgresql:///v?password%3D=x&pass%zzword=y", "postgresql:///v?password%3D=x&pass%zzword=y"},
      // The user part ends at an "@" before any "/", even after a "?".
      {"postgresql://clerk:pw?x@host/v", "postgresql://clerk@host/v"},
      {"postgresql://clerk:@host/v", "postgresql://clerk@host/v"},
      {"postgresql://:s3cret@host/v", "postgresql://@host/v"},
  };
  for (const auto& [uri, shown] : cases) EXPECT_EQ(UriWithoutPassword(uri), shown) << uri;
}

TEST(ServerName, ThePasswordsInTheProgramsArgumentsAreWrittenOver) {
  const std::pair<std::string, std::string> cases[] = {
      {"postgresql://clerk:s3cret@h/v#Citations", "postgresql://clerk:******@h/v#Citations"},
      {"postgresql://clerk:s3c@ret@h/v", "postgresql://clerk:*******@h/v"},
      {"--import-csv=postgres:///v?host=/s&password=pw&user=a", "--import-csv=postgres:///v?host=/s&password=**&user=a"},
      {"-epostgresql:///v?%70assword=pw&passw%6Frd=pw#T", "-epostgresql:///v?%70assword=**&passw%6Frd=**#T"},
      {"postgresql:///v?PASSWORD=pw&password=&x=pw", "postgresql:///v?PASSWORD=**&password=&x=pw"},
      {"data.dat", "data.dat"},
      {"postgresql:pw@h", "postgresql:pw@h"},
      {"postgresql://h/v#x:pw@y", "postgresql://h/v#x:pw@y"},
      {"postgresql://clerk:se#cret@h/v#T", "postgresql://clerk:*******@h/v#T"},
  };
  for (const auto& [argument, masked] : cases) {
    std::string program = "velmarik";
    std::string text = argument;
    char* argv[] = {program.data(), text.data(), nullptr};
    HidePasswordsInArguments(2, argv);
    EXPECT_EQ(std::string(argv[1]), masked) << argument;
    EXPECT_EQ(std::string(argv[0]), "velmarik");
  }
}

TEST(ServerName, AUriLibpqCannotReadIsToldWithoutWhatItQuotes) {
  EXPECT_EQ(ServerUriProblem("postgresql://h/db?sslmode=require"), "");
  EXPECT_EQ(ServerUriProblem("postgresql://h1,h2/db?target_session_attrs=read-write&connect_timeout=3"), "");
  const std::string problem = ServerUriProblem("postgresql://u:pa%zzss@h/db");
  EXPECT_FALSE(problem.empty());
  EXPECT_EQ(problem.find("zz"), std::string::npos) << problem;
  for (const char* uri : {"postgresql://h/db?%70assword=sec%zzret", "postgresql://h/db?passw%6Frd=sec%zzret"}) {
    const std::string told = ServerUriProblem(uri);
    EXPECT_FALSE(told.empty()) << uri;
    EXPECT_EQ(told.find("sec"), std::string::npos) << told;
  }
  EXPECT_EQ(ServerUriProblem("postgresql://h/db?nosuch=1"), "invalid URI query parameter: \"nosuch\"");
}

TEST(ServerErrors, EachFailureOfTheServerIsOneOfTheProgramsErrors) {
  const std::pair<const char*, int> states[] = {
      {"53100", 61}, {"57P01", 57}, {"57P03", 71}, {"55P03", 70}, {"25006", 70}, {"42501", 70},
      {"3D000", 76}, {"08006", 57}, {"08001", 57}, {"28P01", 70}, {"28000", 70}, {"40P01", 70},
      {"53300", 71}, {"58030", 57}, {"XX000", 57}, {"42P01", 75}, {"22001", 75}, {"", 57},
  };
  for (const auto& [state, number] : states) EXPECT_EQ(ServerErrorNumber(state), number) << state;

  const std::pair<const char*, int> messages[] = {
      {"connection to server on socket \"/x/.s.PGSQL.5432\" failed: FATAL:  password authentication failed for "
       "user \"clerk\"",
       70},
      {"connection to server at \"h\" failed: fe_sendauth: no password supplied", 70},
      {"FATAL:  no pg_hba.conf entry for host \"1.2.3.4\", user \"u\", database \"d\"", 70},
      {"FATAL:  role \"nobody\" does not exist", 70},
      {"FATAL:  permission denied for database \"v\"", 70},
      {"FATAL:  database \"v\" does not exist", 76},
      {"connection to server on socket \"/x/.s.PGSQL.5432\" failed: No such file or directory", 71},
      {"could not translate host name \"nohost\" to address: Name or service not known", 71},
      {"connection to server at \"h\" (10.0.0.1), port 5432 failed: timeout expired", 71},
      {"connection to server at \"h\" failed: Connection refused", 71},
  };
  for (const auto& [message, number] : messages) EXPECT_EQ(ConnectErrorNumber(message), number) << message;
}

TEST(ServerErrors, TheServersMessageIsOneLineWithoutThePassword) {
  EXPECT_EQ(ServerNote("ERROR:  permission denied for table t\n", ""), "server: ERROR: permission denied for table t");
  EXPECT_EQ(ServerNote("failed: s3cret is wrong\n\tIs the server running?\x1b[2J", "s3cret"),
            "server: failed: **** is wrong Is the server running??[2J");
  EXPECT_EQ(ServerNote("ab ab", "ab"), "server: **** ****");
}

}  // namespace
}  // namespace velmarik
