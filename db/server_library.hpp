// ServerLibrary: libpq, the PostgreSQL client library, loaded at run time when a
// server is first named, so that a program that works on database files never loads
// it and the shared libraries it pulls in. Each member holds the libpq function of
// its name and has that function's own type, so a call through it is checked as a
// call of the function is; a function the server store starts to use is added to
// the list below, and its call reads Libpq().PQname(...).
//
// Only the server store's files use libpq, and only through Libpq().
#pragma once

#include <libpq-fe.h>

#include <string>

// Every libpq function the server store calls.
#define VELMARIK_LIBPQ_FUNCTIONS(X)                                                               \
  X(PQclear) X(PQconnectdbParams) X(PQconnectionNeedsPassword) X(PQconninfoFree)                  \
  X(PQconninfoParse) X(PQconsumeInput) X(PQdb) X(PQenterPipelineMode) X(PQerrorMessage)           \
  X(PQexitPipelineMode) X(PQescapeIdentifier) X(PQfinish) X(PQflush) X(PQfreemem)                 \
  X(PQgetCopyData) X(PQgetResult) X(PQgetisnull) X(PQgetlength) X(PQgetvalue) X(PQhost)           \
  X(PQisBusy) X(PQntuples) X(PQpass) X(PQpipelineSync) X(PQport) X(PQputCopyData) X(PQputCopyEnd) \
  X(PQresultErrorField) X(PQresultErrorMessage) X(PQresultStatus) X(PQsendQuery)                  \
  X(PQsendQueryParams) X(PQsetNoticeProcessor) X(PQsetNoticeReceiver) X(PQsocket) X(PQstatus)

namespace velmarik {

// The shared library's name: the one of Debian's package libpq5.
inline constexpr const char* kServerLibraryName = "libpq.so.5";

struct ServerLibrary {
#define VELMARIK_LIBPQ_MEMBER(name) decltype(&::name) name = nullptr;
  VELMARIK_LIBPQ_FUNCTIONS(VELMARIK_LIBPQ_MEMBER)
#undef VELMARIK_LIBPQ_MEMBER
};

// Loads libpq at the first call, once for the whole program; empty when it is
// loaded, else why it cannot be (the dynamic loader's message: no libpq.so.5, or one
// without a function above).
const std::string& ServerLibraryProblem();

// The functions of libpq, loaded at the first call; when libpq cannot be loaded the
// program stops with "Disk not ready" (71), no connection can be made, and the
// loader's message as the server's note.
const ServerLibrary& Libpq();

}  // namespace velmarik
