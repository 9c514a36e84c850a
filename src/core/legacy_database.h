#pragma once

#include <QString>

#include <functional>

namespace solvane {

// Copies `from` to `to`; on failure returns false and sets `error`.
using FileCopier = std::function<bool(const QString &from, const QString &to, QString *error)>;

// Carries the database of older versions (documents folder) over to the
// application-support folder when only the old one exists. The old file is
// never changed. The copy goes to a temporary name beside the target and is
// renamed into place only when complete, so a copy that fails part-way never
// leaves a truncated database that a later start would take as carried over.
// Never fails: the outcome is logged. Returns whether a copy was made.
bool moveDesktopDatabase(const FileCopier &copy = {});

// The file name of the database in both folders.
inline constexpr char kDatabaseFileName[] = "tovin.sqlite";

}  // namespace solvane
